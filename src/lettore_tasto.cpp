// SPDX-License-Identifier: MIT
#include "lettore_tasto.h"

#include <algorithm>
#include <optional>
#include <span>

bool lettore_tasto::aggiungi(unsigned char byte) noexcept {
    byte_[quanti_++] = byte;
    for (;;) {
        const std::optional<std::size_t> lunghezza =
            lunghezza_tasto(std::span<const unsigned char>(byte_.data(), quanti_));
        if (!lunghezza && quanti_ < byte_.size()) {
            return false;  // il tasto continua nel prossimo byte
        }
        if (!lunghezza || *lunghezza == quanti_) {
            quanti_ = 0;
            return true;
        }
        // Il tasto è finito prima dell'ultimo byte, che comincia il tasto seguente.
        std::copy(byte_.begin() + static_cast<std::ptrdiff_t>(*lunghezza),
                  byte_.begin() + static_cast<std::ptrdiff_t>(quanti_), byte_.begin());
        quanti_ -= *lunghezza;
    }
}

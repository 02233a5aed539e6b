// SPDX-License-Identifier: MIT
#include "lettore_tasto.h"

#include <algorithm>
#include <optional>
#include <span>

namespace {

// Un byte che per UTF-8 annuncia altri byte dello stesso carattere.
bool comincia_utf8_lungo(unsigned char byte) {
    return byte >= 0xC2 && byte <= 0xF4;
}

}  // namespace

bool lettore_tasto::conta_l_arrivo(unsigned char byte) const noexcept {
    return codifica_ == codifica::secondo_l_arrivo && comincia_utf8_lungo(byte);
}

bool lettore_tasto::aggiungi(unsigned char byte, bool altri_arrivati) noexcept {
    if (quanti_ == byte_.size()) {
        // Pieno e non finito: è una sequenza di controllo lunga, e l'ultimo byte tenuto è un suo
        // parametro, che non decide nulla.
        --quanti_;
    }
    byte_[quanti_++] = conta_l_arrivo(byte) && !altri_arrivati ? carattere_da_se : byte;
    for (;;) {
        const std::optional<std::size_t> lunghezza =
            lunghezza_tasto(std::span<const unsigned char>(byte_.data(), quanti_));
        if (!lunghezza) {
            return false;  // il tasto continua nel prossimo byte
        }
        if (*lunghezza == quanti_) {
            quanti_ = 0;
            return true;
        }
        // Il tasto è finito prima dell'ultimo byte, che comincia il tasto seguente.
        std::copy(byte_.begin() + static_cast<std::ptrdiff_t>(*lunghezza),
                  byte_.begin() + static_cast<std::ptrdiff_t>(quanti_), byte_.begin());
        quanti_ -= *lunghezza;
    }
}

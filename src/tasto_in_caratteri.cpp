// SPDX-License-Identifier: MIT
#include "tasto_in_caratteri.h"

#include <algorithm>
#include <span>

namespace {

bool alto(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool basso(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// lunghezza_tasto() guarda uno per uno i byte ASCII, che decidono le sequenze di controllo; di un
// carattere oltre ASCII conta solo che sia intero. Ogni carattere oltre ASCII, una coppia di
// surrogati o una metà rimasta sola, vi entra allora come un byte che è un carattere da sé (il
// primo oltre ASCII).
unsigned char come_byte(char16_t unita) {
    return static_cast<unsigned char>(std::min<char16_t>(unita, carattere_da_se));
}

}  // namespace

bool tasto_in_caratteri::aggiungi(char16_t unita) noexcept {
    // Dopo una prima metà arriva qui solo la seconda: con ogni altra unità finito_prima_di() ha
    // già detto che il tasto era finito, e la metà rimasta sola era un tasto da sé.
    alto_ = alto(unita);
    if (alto_) {
        return false;  // la seconda metà è nel prossimo evento, e il carattere con lei
    }
    if (quanti_ == byte_.size()) {
        // Pieno e non finito: è una sequenza di controllo lunga, e l'ultimo byte tenuto è un suo
        // parametro, che non decide nulla.
        --quanti_;
    }
    byte_[quanti_++] = come_byte(unita);
    return lunghezza_tasto(std::span<const unsigned char>(byte_).first(quanti_)).has_value();
}

bool tasto_in_caratteri::finito_prima_di(char16_t unita) const noexcept {
    if (alto_) {
        return !basso(unita);
    }
    // Per decidere conta solo come comincia il carattere seguente: una metà di una coppia vi
    // entra come ogni altro carattere oltre ASCII.
    std::array<unsigned char, byte_tenuti_di_un_tasto + 1> prova{};
    std::copy(byte_.begin(), byte_.begin() + static_cast<std::ptrdiff_t>(quanti_), prova.begin());
    prova[quanti_] = come_byte(unita);
    const auto lunghezza =
        lunghezza_tasto(std::span<const unsigned char>(prova).first(quanti_ + 1));
    return lunghezza.has_value() && *lunghezza <= quanti_;
}

// SPDX-License-Identifier: MIT
#include "tasto_in_caratteri.h"

#include <algorithm>
#include <span>

namespace {

// lunghezza_tasto() guarda uno per uno i byte ASCII, che decidono le sequenze di controllo; di un
// carattere oltre ASCII conta solo che sia intero. Ogni carattere oltre ASCII, una coppia di
// surrogati o una metà rimasta sola, vi entra allora come lo stesso carattere di due byte.
constexpr char32_t oltre_ascii = 0x80;

bool alto(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool basso(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::size_t in_utf8(char32_t punto, std::span<unsigned char, 2> fuori) {
    if (punto < oltre_ascii) {
        fuori[0] = static_cast<unsigned char>(punto);
        return 1;
    }
    fuori[0] = 0xC2;
    fuori[1] = 0x80;
    return 2;
}

}  // namespace

bool tasto_in_caratteri::aggiungi(char16_t unita) noexcept {
    char32_t punto = unita;
    if (alto(unita)) {
        const bool solo = alto_ != 0;
        alto_ = unita;
        if (!solo) {
            return false;  // la seconda metà è nel prossimo evento
        }
        punto = oltre_ascii;  // la prima metà di prima, rimasta sola
    } else if (basso(unita) || alto_ != 0) {
        // Con la sua prima metà, o da sola; o una prima metà senza seconda, che vale come un
        // carattere.
        punto = oltre_ascii;
        alto_ = 0;
    }
    std::array<unsigned char, 2> codificato{};
    const std::size_t n = in_utf8(punto, codificato);
    // Pieno e non finito: è una sequenza di controllo lunga, e gli ultimi byte tenuti sono suoi
    // parametri, che non decidono nulla.
    quanti_ = std::min(quanti_, byte_.size() - n);
    for (std::size_t i = 0; i < n; ++i) {
        byte_[quanti_++] = codificato[i];
    }
    return lunghezza_tasto(std::span<const unsigned char>(byte_.data(), quanti_)).has_value();
}

bool tasto_in_caratteri::finito_prima_di(char16_t unita) const noexcept {
    if (alto_ != 0) {
        // Una prima metà aspetta solo la seconda: ogni altra unità comincia il tasto seguente,
        // e la metà rimasta sola è un tasto da sé.
        return !basso(unita);
    }
    if (quanti_ == 0) {
        return false;
    }
    // Per decidere conta solo come comincia il carattere seguente: una metà di una coppia vi
    // entra come ogni altro carattere oltre ASCII.
    std::array<unsigned char, capienza + 2> prova{};
    std::copy(byte_.begin(), byte_.begin() + static_cast<std::ptrdiff_t>(quanti_), prova.begin());
    const std::size_t n = in_utf8(unita, std::span<unsigned char, 2>(prova.data() + quanti_, 2));
    const auto lunghezza =
        lunghezza_tasto(std::span<const unsigned char>(prova.data(), quanti_ + n));
    return lunghezza.has_value() && *lunghezza <= quanti_;
}

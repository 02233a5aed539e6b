// SPDX-License-Identifier: MIT
#include "tasto_in_caratteri.h"

#include <algorithm>
#include <span>

namespace {

constexpr char32_t sostituto = 0xFFFD;  // per una metà di coppia rimasta sola
constexpr char32_t primo_fuori_bmp = 0x10000;

bool alto(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool basso(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

char32_t da_coppia(char16_t prima, char16_t seconda) {
    constexpr char32_t base_alta = 0xD800;
    constexpr char32_t base_bassa = 0xDC00;
    const char32_t alta = static_cast<char32_t>(prima) - base_alta;
    const char32_t bassa = static_cast<char32_t>(seconda) - base_bassa;
    return primo_fuori_bmp + (alta << 10U) + bassa;
}

std::size_t in_utf8(char32_t punto, std::span<unsigned char, 4> fuori) {
    if (punto < 0x80) {
        fuori[0] = static_cast<unsigned char>(punto);
        return 1;
    }
    if (punto < 0x800) {
        fuori[0] = static_cast<unsigned char>(0xC0 | (punto >> 6));
        fuori[1] = static_cast<unsigned char>(0x80 | (punto & 0x3F));
        return 2;
    }
    if (punto < 0x10000) {
        fuori[0] = static_cast<unsigned char>(0xE0 | (punto >> 12));
        fuori[1] = static_cast<unsigned char>(0x80 | ((punto >> 6) & 0x3F));
        fuori[2] = static_cast<unsigned char>(0x80 | (punto & 0x3F));
        return 3;
    }
    fuori[0] = static_cast<unsigned char>(0xF0 | (punto >> 18));
    fuori[1] = static_cast<unsigned char>(0x80 | ((punto >> 12) & 0x3F));
    fuori[2] = static_cast<unsigned char>(0x80 | ((punto >> 6) & 0x3F));
    fuori[3] = static_cast<unsigned char>(0x80 | (punto & 0x3F));
    return 4;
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
        punto = sostituto;
    } else if (basso(unita)) {
        punto = alto_ != 0 ? da_coppia(alto_, unita) : sostituto;
        alto_ = 0;
    } else if (alto_ != 0) {
        punto = sostituto;  // una prima metà senza seconda: vale come un carattere
        alto_ = 0;
    }
    std::array<unsigned char, 4> codificato{};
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
    // Per decidere conta solo come comincia il carattere seguente: di una coppia di surrogati
    // basta un carattere qualunque fuori dal piano di base.
    std::array<unsigned char, capienza + 4> prova{};
    std::copy(byte_.begin(), byte_.begin() + static_cast<std::ptrdiff_t>(quanti_), prova.begin());
    const char32_t punto = alto(unita) ? primo_fuori_bmp : basso(unita) ? sostituto : unita;
    const std::size_t n = in_utf8(punto, std::span<unsigned char, 4>(prova.data() + quanti_, 4));
    const auto lunghezza =
        lunghezza_tasto(std::span<const unsigned char>(prova.data(), quanti_ + n));
    return lunghezza.has_value() && *lunghezza <= quanti_;
}

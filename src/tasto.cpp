// SPDX-License-Identifier: MIT
#include "tasto.h"

namespace {

constexpr unsigned char esc = 0x1B;

bool continuazione_utf8(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

// Byte dichiarati dal primo byte di un carattere UTF-8; 1 per ASCII e per un byte spaiato.
std::size_t byte_del_carattere(unsigned char primo) {
    if (primo >= 0xC2 && primo <= 0xDF) {
        return 2;
    }
    if (primo >= 0xE0 && primo <= 0xEF) {
        return 3;
    }
    if (primo >= 0xF0 && primo <= 0xF4) {
        return 4;
    }
    return 1;
}

std::optional<std::size_t> carattere(std::span<const unsigned char> byte) {
    const std::size_t dichiarati = byte_del_carattere(byte[0]);
    for (std::size_t i = 1; i < dichiarati; ++i) {
        if (i >= byte.size()) {
            return std::nullopt;
        }
        if (!continuazione_utf8(byte[i])) {
            return i;  // carattere troncato: finisce prima del byte estraneo
        }
    }
    return dichiarati;
}

// ESC [ oppure ESC O, poi parametri e intermedi (0x20-0x3F), quanti che siano, fino al byte
// finale (0x40-0x7E).
std::optional<std::size_t> sequenza(std::span<const unsigned char> byte) {
    const bool csi = byte[1] == '[';
    for (std::size_t i = 2; i < byte.size(); ++i) {
        const unsigned char c = byte[i];
        // rxvt chiude con `$` i tasti di modifica con Shift (ESC [ 7 $ è Shift+Home): da un
        // terminale non arriva mai come intermedio.
        if ((c >= 0x40 && c <= 0x7E) || (csi && c == '$')) {
            return i + 1;
        }
        if (c < 0x20 || c > 0x3F) {
            return i;  // sequenza interrotta: il byte estraneo è già il tasto dopo
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> tasto(std::span<const unsigned char> byte, bool alt_ammesso) {
    if (byte.empty()) {
        return std::nullopt;
    }
    if (byte[0] != esc) {
        return carattere(byte);
    }
    if (byte.size() < 2) {
        return std::nullopt;  // ESC da solo, o l'inizio di una sequenza
    }
    const unsigned char secondo = byte[1];
    if (secondo == '[' && byte.size() >= 3 && byte[2] == '[') {
        // Console Linux: F1-F5 sono ESC [ [ A ... ESC [ [ E. ESC [ [ da solo è già un tasto
        // (Ctrl+Shift+F6 di PuTTY in modo SCO): ogni altro byte dopo è il tasto seguente.
        if (byte.size() < 4) {
            return std::nullopt;
        }
        return byte[3] >= 'A' && byte[3] <= 'E' ? 4 : 3;
    }
    if (secondo == '[' || secondo == 'O') {
        return sequenza(byte);
    }
    if (!alt_ammesso) {
        return 1;  // ESC, poi il tasto seguente
    }
    // Alt+tasto: ESC seguito da un tasto intero, senza un secondo Alt.
    const std::optional<std::size_t> resto = tasto(byte.subspan(1), false);
    if (!resto) {
        return std::nullopt;
    }
    return 1 + *resto;
}

}  // namespace

std::optional<std::size_t> lunghezza_tasto(std::span<const unsigned char> byte) {
    return tasto(byte, true);
}

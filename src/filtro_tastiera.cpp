// SPDX-License-Identifier: MIT
#include "filtro_tastiera.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Codici dei tasti e dello stato della console di Windows, qui per provarli anche dove
// <windows.h> non c'è.
namespace vk {
constexpr std::uint16_t clear = 0x0C;  // il 5 del tastierino senza Bloc Num
constexpr std::uint16_t menu = 0x12;   // Alt
constexpr std::uint16_t space = 0x20;
constexpr std::uint16_t prior = 0x21;
constexpr std::uint16_t next = 0x22;
constexpr std::uint16_t end = 0x23;
constexpr std::uint16_t home = 0x24;
constexpr std::uint16_t left = 0x25;
constexpr std::uint16_t up = 0x26;
constexpr std::uint16_t right = 0x27;
constexpr std::uint16_t down = 0x28;
constexpr std::uint16_t insert = 0x2D;
constexpr std::uint16_t numpad0 = 0x60;
constexpr std::uint16_t numpad9 = 0x69;
constexpr std::uint16_t lmenu = 0xA4;
constexpr std::uint16_t rmenu = 0xA5;
}  // namespace vk

namespace stato {
constexpr std::uint32_t alt = 0x0001 | 0x0002;   // RIGHT_ALT_PRESSED, LEFT_ALT_PRESSED
constexpr std::uint32_t ctrl = 0x0004 | 0x0008;  // RIGHT_CTRL_PRESSED, LEFT_CTRL_PRESSED
constexpr std::uint32_t shift = 0x0010;          // SHIFT_PRESSED
constexpr std::uint32_t esteso = 0x0100;         // ENHANCED_KEY: non è del tastierino
}  // namespace stato

bool alto(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool basso(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

bool alt(std::uint16_t tasto) {
    return tasto == vk::menu || tasto == vk::lmenu || tasto == vk::rmenu;
}

// Il carattere che l'evento consegna: quello di un tasto premuto, o quello che porta il
// rilascio di Alt alla fine di un codice Alt o di un carattere incollato. Gli altri rilasci
// ripetono il carattere del tasto, che conta una volta sola.
char16_t consegnato(const evento_tastiera& evento) {
    return evento.premuto || alt(evento.tasto_virtuale) ? evento.carattere : u'\0';
}

// Un tasto del tastierino numerico: le cifre, o senza Bloc Num i tasti di spostamento che
// ne prendono il posto, senza ENHANCED_KEY, che distingue quelli con un tasto tutto loro.
bool del_tastierino(const evento_tastiera& evento) {
    constexpr std::array spostamenti{vk::insert, vk::end,   vk::down, vk::next, vk::left,
                                     vk::clear,  vk::right, vk::home, vk::up,   vk::prior};
    const std::uint16_t tasto = evento.tasto_virtuale;
    if (tasto >= vk::numpad0 && tasto <= vk::numpad9) {
        return true;
    }
    return std::find(spostamenti.begin(), spostamenti.end(), tasto) != spostamenti.end() &&
           (evento.stato & stato::esteso) == 0;
}

// Una cifra di un codice Alt: Alt tenuto da solo, un tasto del tastierino senza carattere. Il
// carattere lo porterà il rilascio di Alt.
bool cifra_di_codice_alt(const evento_tastiera& evento) {
    return evento.premuto && evento.carattere == 0 && (evento.stato & stato::alt) != 0 &&
           (evento.stato & (stato::ctrl | stato::shift)) == 0 && del_tastierino(evento);
}

// Ctrl+Spazio è il carattere NUL, che sui terminali è il byte 0 e vale come tasto. La console
// di Windows lo consegna con il carattere 0, che altrimenti vuol dire nessun carattere: come
// Ctrl+Spazio, o con l'ingresso VT come un evento che essa stessa ricava dal NUL, senza codice
// di tasto (nessun tasto vero ne è senza).
bool nul(const evento_tastiera& evento) {
    const bool ctrl_spazio =
        evento.tasto_virtuale == vk::space && (evento.stato & stato::ctrl) != 0;
    return evento.premuto && evento.carattere == 0 && (ctrl_spazio || evento.tasto_virtuale == 0);
}

// Un tasto premuto che vale anche senza carattere.
bool conta_senza_carattere(const evento_tastiera& evento) {
    return chiude_attesa(evento) || nul(evento);
}

}  // namespace

decisione filtro_tastiera::esamina(const evento_tastiera& evento) noexcept {
    const char16_t carattere = consegnato(evento);
    if (a_meta_) {
        return continua_carattere(evento, carattere);
    }
    if (carattere != 0) {
        if (vt_) {
            sequenza_ = tasto_in_caratteri{};
            a_meta_ = !sequenza_.aggiungi(carattere);
        } else {
            a_meta_ = alto(carattere);  // la seconda metà è in un altro evento
        }
        return a_meta_ ? decisione::continua : decisione::finisce;
    }
    if (cifra_di_codice_alt(evento)) {
        return decisione::ignora;
    }
    return conta_senza_carattere(evento) ? decisione::finisce : decisione::ignora;
}

decisione filtro_tastiera::continua_carattere(const evento_tastiera& evento,
                                              char16_t carattere) noexcept {
    if (carattere == 0) {
        // Rilasci e modificatori tra una parte e l'altra sono del carattere; un altro tasto no.
        if (conta_senza_carattere(evento)) {
            a_meta_ = false;
            return decisione::finito_prima;
        }
        return decisione::continua;
    }
    if (vt_) {
        if (sequenza_.finito_prima_di(carattere)) {
            a_meta_ = false;
            return decisione::finito_prima;
        }
        a_meta_ = !sequenza_.aggiungi(carattere);
        return a_meta_ ? decisione::continua : decisione::finisce;
    }
    // Senza VT qui si aspetta solo la seconda metà di una coppia: ogni altro carattere comincia
    // il tasto seguente, e la prima metà rimasta sola è un tasto da sé.
    a_meta_ = false;
    return basso(carattere) ? decisione::finisce : decisione::finito_prima;
}

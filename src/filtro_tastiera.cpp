// SPDX-License-Identifier: MIT
#include "filtro_tastiera.h"

#include "codici_console.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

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

// Una cifra di un codice Alt: Alt tenuto da solo, un tasto del tastierino premuto senza carattere
// (lo si chiede solo per un evento che non ne consegna). Il carattere lo porterà il rilascio di
// Alt.
bool cifra_di_codice_alt(const evento_tastiera& evento) {
    return evento.premuto && (evento.stato & stato::alt) != 0 &&
           (evento.stato & (stato::ctrl | stato::shift)) == 0 && del_tastierino(evento);
}

}  // namespace

// Il carattere NUL, che sui terminali è il byte 0 e vale come tasto. La console di Windows lo
// consegna con il carattere 0, che altrimenti vuol dire nessun carattere: come Ctrl+Spazio; con
// l'ingresso VT come un evento che essa stessa ricava dal NUL, senza codice di tasto (nessun tasto
// vero ne è senza); attraverso una pseudo-console (una sessione SSH, un terminale senza il modo
// d'ingresso win32) come il tasto che la tastiera dà per NUL, Ctrl+Shift+2 su quella americana.
// Quel tasto lo si chiede alla tastiera solo ora, per un tasto premuto senza carattere che non è
// un modificatore: Shift o Ctrl da soli non lo sono mai.
bool filtro_tastiera::nul(const evento_tastiera& evento) noexcept {
    if (!evento.premuto || evento.carattere != 0) {
        return false;
    }
    if (evento.tasto_virtuale == 0 ||
        (evento.tasto_virtuale == vk::space && (evento.stato & stato::ctrl) != 0)) {
        return true;
    }
    if (modificatore_o_blocco(evento.tasto_virtuale)) {
        return false;
    }
    if (!nul_noto_) {
        nul_ = tastiera_ != nullptr ? tastiera_() : tasto_per_nul{};
        nul_noto_ = true;
    }
    return nul_.tasto_virtuale != 0 && evento.tasto_virtuale == nul_.tasto_virtuale &&
           ((evento.stato & stato::shift) != 0) == nul_.shift &&
           ((evento.stato & stato::ctrl) != 0) == nul_.ctrl &&
           ((evento.stato & stato::alt) != 0) == nul_.alt;
}

bool filtro_tastiera::conta_senza_carattere(const evento_tastiera& evento) noexcept {
    return chiude_attesa(evento) || nul(evento);
}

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
    // Con l'ingresso VT un NUL a metà di un tasto è un carattere del tasto, come il byte 0 sui
    // terminali: ESC e NUL, che la console scrive per Ctrl+Alt+Spazio, sono Alt+NUL.
    const bool nul_della_sequenza = vt_ && nul(evento);
    if (carattere == 0 && !nul_della_sequenza) {
        // Rilasci e modificatori tra una parte e l'altra sono del carattere, ma non lo fanno
        // andare avanti (uno Shift tenuto si ripete); un altro tasto comincia il seguente.
        if (conta_senza_carattere(evento)) {
            a_meta_ = false;
            return decisione::finito_prima;
        }
        return decisione::ignora;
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

tasto_per_nul tasto_per_nul_da(std::int16_t vk_key_scan) noexcept {
    if (vk_key_scan == -1) {
        return {};
    }
    const auto codice = static_cast<unsigned>(static_cast<std::uint16_t>(vk_key_scan));
    return {static_cast<std::uint16_t>(codice & 0xFFU), (codice & 0x100U) != 0,
            (codice & 0x200U) != 0, (codice & 0x400U) != 0};
}

// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "console_grezza.h"
#include "evento_tastiera.h"
#include "tasto_in_caratteri.h"

#include <windows.h>

namespace {

// L'ingresso della console aperto per nome, chiuso all'uscita dal blocco.
class ingresso_console {
public:
    ingresso_console()
        : handle_(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
    ~ingresso_console() {
        if (valido()) {
            CloseHandle(handle_);
        }
    }
    ingresso_console(const ingresso_console&) = delete;
    ingresso_console& operator=(const ingresso_console&) = delete;
    ingresso_console(ingresso_console&&) = delete;
    ingresso_console& operator=(ingresso_console&&) = delete;

    [[nodiscard]] bool valido() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE handle() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

// I caratteri di un tasto arrivano insieme; uno che tarda più di così è già il tasto seguente.
constexpr DWORD attesa_carattere_seguente_ms = 50;

bool carattere_premuto(const INPUT_RECORD& evento) {
    return evento.EventType == KEY_EVENT && evento.Event.KeyEvent.bKeyDown != FALSE &&
           evento.Event.KeyEvent.uChar.UnicodeChar != 0;
}

// Con l'ingresso VT il resto della sequenza di un tasto speciale è negli eventi che seguono:
// li si consuma fino alla fine del tasto. Ogni evento si guarda prima di prenderlo, così il
// carattere che comincia il tasto seguente resta nella coda.
void completa_tasto_vt(HANDLE console, tasto_in_caratteri& tasto) {
    for (;;) {
        if (WaitForSingleObject(console, attesa_carattere_seguente_ms) != WAIT_OBJECT_0) {
            return;
        }
        INPUT_RECORD evento{};
        DWORD letti = 0;
        if (!PeekConsoleInputW(console, &evento, 1, &letti) || letti == 0) {
            return;
        }
        const bool carattere = carattere_premuto(evento);
        const auto unita = static_cast<char16_t>(evento.Event.KeyEvent.uChar.UnicodeChar);
        if (carattere && tasto.finito_prima_di(unita)) {
            return;
        }
        if (!ReadConsoleInputW(console, &evento, 1, &letti) || letti == 0) {
            return;
        }
        // Rilasci e modificatori tra un carattere e l'altro si consumano con il tasto.
        if (carattere && tasto.aggiungi(unita)) {
            return;
        }
    }
}

}  // namespace

void attendi_tasto() {
    // CONIN$ è la console stessa: uno standard input rediretto non c'entra.
    const ingresso_console console;
    if (!console.valido()) {
        return;
    }
    const console_grezza grezza{console.handle()};
    if (!grezza.attiva()) {
        return;
    }
    for (;;) {
        INPUT_RECORD evento{};
        DWORD letti = 0;
        if (!ReadConsoleInputW(console.handle(), &evento, 1, &letti) || letti == 0) {
            return;  // la console non c'è più
        }
        if (evento.EventType != KEY_EVENT) {
            continue;  // mouse, focus, dimensioni della finestra
        }
        const KEY_EVENT_RECORD& tasto = evento.Event.KeyEvent;
        const auto carattere = static_cast<char16_t>(tasto.uChar.UnicodeChar);
        if (!chiude_attesa({tasto.bKeyDown != FALSE, tasto.wVirtualKeyCode, carattere})) {
            continue;
        }
        if (grezza.ingresso_vt() && carattere != 0) {
            tasto_in_caratteri sequenza;
            if (!sequenza.aggiungi(carattere)) {
                completa_tasto_vt(console.handle(), sequenza);
            }
        }
        return;
    }
}

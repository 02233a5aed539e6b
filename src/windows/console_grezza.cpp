// SPDX-License-Identifier: MIT
#include "console_grezza.h"

namespace {

// Letti dal gestore degli eventi di console, che Windows chiama da un altro thread.
HANDLE console_cambiata = INVALID_HANDLE_VALUE;
DWORD modo_precedente = 0;

BOOL WINAPI rendi_modo(DWORD /*evento*/) {
    SetConsoleMode(console_cambiata, modo_precedente);
    return FALSE;  // poi il gestore di sistema chiude il processo come avrebbe fatto
}

}  // namespace

console_grezza::console_grezza(HANDLE console) {
    if (!GetConsoleMode(console, &modo_precedente)) {
        return;
    }
    console_cambiata = console;
    constexpr DWORD tolti = ENABLE_ECHO_INPUT          // il tasto non compare
                            | ENABLE_LINE_INPUT        // niente Invio da aspettare
                            | ENABLE_PROCESSED_INPUT;  // Ctrl+C è un tasto
    const DWORD grezzo = modo_precedente & ~tolti;
    SetConsoleCtrlHandler(rendi_modo, TRUE);
    if (!SetConsoleMode(console, grezzo)) {
        SetConsoleCtrlHandler(rendi_modo, FALSE);
        return;
    }
    attiva_ = true;
}

console_grezza::~console_grezza() {
    if (attiva_) {
        SetConsoleMode(console_cambiata, modo_precedente);
        SetConsoleCtrlHandler(rendi_modo, FALSE);
    }
}

bool console_grezza::ingresso_vt() const noexcept {
    return (modo_precedente & ENABLE_VIRTUAL_TERMINAL_INPUT) != 0;
}

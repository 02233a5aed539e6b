// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "console_grezza.h"
#include "evento_tastiera.h"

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
            continue;  // mouse, fuoco, dimensioni della finestra
        }
        const KEY_EVENT_RECORD& tasto = evento.Event.KeyEvent;
        if (chiude_attesa({tasto.bKeyDown != FALSE, tasto.wVirtualKeyCode,
                           static_cast<char16_t>(tasto.uChar.UnicodeChar)})) {
            return;
        }
    }
}

// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "console_grezza.h"
#include "filtro_tastiera.h"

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

evento_tastiera da_record(const KEY_EVENT_RECORD& tasto) {
    return {tasto.bKeyDown != FALSE, tasto.wVirtualKeyCode,
            static_cast<char16_t>(tasto.uChar.UnicodeChar), tasto.dwControlKeyState};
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
    // Ogni evento si guarda prima di prenderlo: quello che comincia il tasto seguente resta
    // nella coda.
    filtro_tastiera filtro{grezza.ingresso_vt()};
    for (;;) {
        const DWORD limite = filtro.a_meta() ? attesa_carattere_seguente_ms : INFINITE;
        const DWORD pronto = WaitForSingleObject(console.handle(), limite);
        if (pronto == WAIT_TIMEOUT) {
            return;  // nessun altro evento: il tasto è quanto arrivato
        }
        INPUT_RECORD evento{};
        DWORD letti = 0;
        if (pronto != WAIT_OBJECT_0 || !PeekConsoleInputW(console.handle(), &evento, 1, &letti)) {
            return;  // la console non c'è più
        }
        if (letti == 0) {
            continue;
        }
        const decisione d = evento.EventType == KEY_EVENT
                                ? filtro.esamina(da_record(evento.Event.KeyEvent))
                                : decisione::ignora;  // mouse, focus, dimensioni della finestra
        if (d == decisione::finito_prima) {
            return;
        }
        if (!ReadConsoleInputW(console.handle(), &evento, 1, &letti) || letti == 0) {
            return;
        }
        if (d == decisione::finisce) {
            return;
        }
    }
}

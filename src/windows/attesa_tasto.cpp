// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "console_grezza.h"
#include "filtro_tastiera.h"

#include <windows.h>

#include <array>
#include <cstdint>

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

// Il tasto che la tastiera in uso dà per NUL: nel byte basso il codice, nell'alto i modificatori.
tasto_per_nul nul_della_tastiera() {
    const SHORT tasto = VkKeyScanW(L'\0');
    if (tasto == -1) {
        return {};
    }
    const auto codice = static_cast<unsigned>(static_cast<unsigned short>(tasto));
    return {static_cast<std::uint16_t>(codice & 0xFFU), (codice & 0x100U) != 0,
            (codice & 0x200U) != 0, (codice & 0x400U) != 0};
}

// Quanti eventi si guardano alla volta: una lunga coda di eventi che non contano (focus, mouse)
// costa una lettura ogni tanti, non una per evento.
constexpr DWORD eventi_per_volta = 128;

enum class dopo_il_blocco { altri, finita };

// Guarda gli eventi in cima alla coda e decide di ciascuno; ne toglie esattamente quanti ne ha
// consumati: il primo che non tocca a questo tasto resta il primo della coda.
dopo_il_blocco esamina_un_blocco(HANDLE console, filtro_tastiera& filtro) {
    std::array<INPUT_RECORD, eventi_per_volta> eventi{};
    DWORD guardati = 0;
    if (!PeekConsoleInputW(console, eventi.data(), eventi_per_volta, &guardati)) {
        return dopo_il_blocco::finita;  // la console non c'è più
    }
    DWORD consumati = 0;
    bool finita = false;
    while (consumati < guardati && !finita) {
        const INPUT_RECORD& evento = eventi[consumati];
        const decisione d = evento.EventType == KEY_EVENT
                                ? filtro.esamina(da_record(evento.Event.KeyEvent))
                                : decisione::ignora;  // mouse, focus, dimensioni della finestra
        finita = d == decisione::finisce || d == decisione::finito_prima;
        if (d != decisione::finito_prima) {
            ++consumati;
        }
    }
    DWORD tolti = 0;
    if (consumati > 0 &&
        (!ReadConsoleInputW(console, eventi.data(), consumati, &tolti) || tolti != consumati)) {
        return dopo_il_blocco::finita;
    }
    return finita ? dopo_il_blocco::finita : dopo_il_blocco::altri;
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
    filtro_tastiera filtro{grezza.ingresso_vt(), nul_della_tastiera()};
    for (;;) {
        const DWORD limite = filtro.a_meta() ? attesa_carattere_seguente_ms : INFINITE;
        const DWORD pronto = WaitForSingleObject(console.handle(), limite);
        if (pronto == WAIT_TIMEOUT) {
            return;  // nessun altro evento: il tasto è quanto arrivato
        }
        if (pronto != WAIT_OBJECT_0 ||
            esamina_un_blocco(console.handle(), filtro) == dopo_il_blocco::finita) {
            return;
        }
    }
}

// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "console_grezza.h"
#include "filtro_tastiera.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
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

evento_tastiera da_record(const KEY_EVENT_RECORD& tasto) {
    return {tasto.bKeyDown != FALSE, tasto.wVirtualKeyCode,
            static_cast<char16_t>(tasto.uChar.UnicodeChar), tasto.dwControlKeyState};
}

// USER32.dll per la durata del blocco. Il programma non la importa: caricarla costa decine di
// millisecondi, e serve solo a chiedere il tasto per NUL, che quasi nessun tasto fa chiedere.
class libreria {
public:
    explicit libreria(const wchar_t* nome) : modulo_(LoadLibraryW(nome)) {}
    ~libreria() {
        if (modulo_ != nullptr) {
            FreeLibrary(modulo_);
        }
    }
    libreria(const libreria&) = delete;
    libreria& operator=(const libreria&) = delete;
    libreria(libreria&&) = delete;
    libreria& operator=(libreria&&) = delete;

    [[nodiscard]] FARPROC funzione(const char* nome) const {
        return modulo_ != nullptr ? GetProcAddress(modulo_, nome) : nullptr;
    }

private:
    HMODULE modulo_;
};

// Il tasto che la tastiera in uso dà per NUL.
tasto_per_nul nul_della_tastiera() {
    const libreria user32{L"user32.dll"};
    using vk_key_scan_w = SHORT(WINAPI*)(WCHAR);
    // Passando da void(*)() GCC sa che il tipo della funzione è voluto.
    const auto vk_key_scan = reinterpret_cast<vk_key_scan_w>(
        reinterpret_cast<void (*)()>(user32.funzione("VkKeyScanW")));
    if (vk_key_scan == nullptr) {
        return {};
    }
    return tasto_per_nul_da(vk_key_scan(L'\0'));
}

// Quanti eventi si guardano alla volta: una lunga coda di eventi che non contano (focus, mouse)
// costa una lettura ogni tanti, non una per evento.
constexpr DWORD eventi_per_volta = 128;

enum class dopo_il_blocco { vuota, altri, avanti, finita };

decisione decidi(filtro_tastiera& filtro, const INPUT_RECORD& evento) {
    return evento.EventType == KEY_EVENT ? filtro.esamina(da_record(evento.Event.KeyEvent))
                                         : decisione::ignora;  // mouse, focus, finestra, menu
}

// Il tasto è intero: con questo evento, o prima di esso.
bool tasto_intero(decisione d) {
    return d == decisione::finisce || d == decisione::finito_prima;
}

// Guarda gli eventi in cima alla coda, senza aspettarne, e decide di ciascuno; ne toglie
// esattamente quanti ne ha consumati: il primo che non tocca a questo tasto resta il primo della
// coda. `avanti` se uno di essi ha fatto andare avanti un tasto a metà.
dopo_il_blocco esamina_un_blocco(HANDLE console, filtro_tastiera& filtro) {
    std::array<INPUT_RECORD, eventi_per_volta> eventi{};
    DWORD guardati = 0;
    if (!PeekConsoleInputW(console, eventi.data(), eventi_per_volta, &guardati)) {
        return dopo_il_blocco::finita;  // la console non c'è più
    }
    if (guardati == 0) {
        return dopo_il_blocco::vuota;
    }
    DWORD consumati = 0;
    bool finita = false;
    bool avanti = false;
    while (consumati < guardati && !finita) {
        const decisione d = decidi(filtro, eventi[consumati]);
        avanti = avanti || d == decisione::continua;
        finita = tasto_intero(d);
        if (d != decisione::finito_prima) {
            ++consumati;
        }
    }
    DWORD tolti = 0;
    if (consumati != 0 &&
        (!ReadConsoleInputW(console, eventi.data(), consumati, &tolti) || tolti != consumati)) {
        return dopo_il_blocco::finita;
    }
    if (finita) {
        return dopo_il_blocco::finita;
    }
    return avanti ? dopo_il_blocco::avanti : dopo_il_blocco::altri;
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
    filtro_tastiera filtro{grezza.ingresso_vt(), nul_della_tastiera};
    // I 50 ms di un tasto a metà contano dall'ultimo evento che l'ha fatto andare avanti: mouse,
    // focus, finestra e Shift ripetuti in mezzo non li allungano né li accorciano.
    using orologio = std::chrono::steady_clock;
    orologio::time_point scadenza{};
    bool forse_altri = false;  // dopo un evento letto, altri possono essere già in coda
    for (;;) {
        if (filtro.a_meta()) {
            // A metà di un tasto ogni evento si guarda prima di prenderlo: quello che comincia il
            // tasto seguente resta nella coda. Passati i 50 ms, ciò che è già in coda si guarda
            // ancora, come fa un'attesa che torna in ritardo: un processo rimasto senza CPU non
            // spezza un tasto i cui caratteri sono arrivati in tempo.
            if (WaitForSingleObject(console.handle(),
                                    static_cast<DWORD>(quanto_resta(scadenza).count())) !=
                WAIT_OBJECT_0) {
                return;  // nessun altro carattere in tempo: il tasto è quanto arrivato
            }
        } else if (!forse_altri) {
            // Fuori da un tasto nessun evento è del seguente: il primo si legge aspettandolo, in
            // una chiamata sola, e un tasto comune chiude l'attesa appena arriva.
            INPUT_RECORD evento{};
            DWORD letti = 0;
            if (!ReadConsoleInputW(console.handle(), &evento, 1, &letti) || letti == 0) {
                return;  // la console non c'è più
            }
            const decisione d = decidi(filtro, evento);
            if (tasto_intero(d)) {
                return;
            }
            if (d == decisione::continua) {
                scadenza = orologio::now() + attesa_parte_seguente;
            }
            forse_altri = true;
            continue;
        }
        // Quelli già in coda, a blocchi: una lunga coda di eventi che non contano costa una
        // lettura ogni tanti.
        switch (esamina_un_blocco(console.handle(), filtro)) {
            case dopo_il_blocco::finita:
                return;
            case dopo_il_blocco::avanti:
                scadenza = orologio::now() + attesa_parte_seguente;
                break;
            case dopo_il_blocco::vuota:
                forse_altri = false;
                break;
            case dopo_il_blocco::altri:
                break;
        }
    }
}

// SPDX-License-Identifier: MIT
// Gira dentro la finestra di una console (wineconsole sotto X, o una console di Windows) e ci
// esegue un caso alla volta, come glielo chiede chi preme i tasti veri da fuori
// (scripts/terminali.sh): un file `comando.N` per caso, con dentro «calibra», «prova»,
// «dialogo» o «fine»; l'esito in altri file della stessa cartella.
//   ospite_console.exe cartella magazzino.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD limite_ms = 10000;
constexpr DWORD tolti = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;

std::wstring cartella;
std::wstring programma;
HANDLE ingresso = INVALID_HANDLE_VALUE;

std::wstring percorso(const std::wstring& nome) {
    return cartella + L"\\" + nome;
}

// Scrive un file intero; con il nome temporaneo prima, perché chi aspetta non lo legga a metà.
void scrivi(const std::wstring& nome, const std::string& testo) {
    const std::wstring provvisorio = percorso(nome + L".tmp");
    const HANDLE file = CreateFileW(provvisorio.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD scritti = 0;
    WriteFile(file, testo.data(), static_cast<DWORD>(testo.size()), &scritti, nullptr);
    CloseHandle(file);
    MoveFileExW(provvisorio.c_str(), percorso(nome).c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string leggi(const std::wstring& nome) {
    const HANDLE file = CreateFileW(percorso(nome).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string testo(256, '\0');
    DWORD letti = 0;
    ReadFile(file, testo.data(), static_cast<DWORD>(testo.size()), &letti, nullptr);
    CloseHandle(file);
    testo.resize(letti);
    while (!testo.empty() && (testo.back() == '\n' || testo.back() == '\r')) {
        testo.pop_back();
    }
    return testo;
}

DWORD modo() {
    DWORD m = 0;
    GetConsoleMode(ingresso, &m);
    return m;
}

// Shift, Ctrl, Alt e i blocchi: wine ne aggiunge da sé per allineare lo stato dei blocchi a
// quello di X, e un programma che legge caratteri non li vede.
bool modificatore(WORD tasto) {
    return tasto == VK_SHIFT || tasto == VK_CONTROL || tasto == VK_MENU || tasto == VK_CAPITAL ||
           tasto == VK_NUMLOCK || tasto == VK_SCROLL || (tasto >= VK_LSHIFT && tasto <= VK_RMENU);
}

// I tasti premuti rimasti nella coda, uno per evento, come codice del tasto e carattere in
// esadecimale (26/0000 la freccia su, 5a/007a la z); la coda si vuota.
std::string premuti_in_coda(bool anche_modificatori) {
    std::string premuti;
    for (;;) {
        DWORD quanti = 0;
        if (!GetNumberOfConsoleInputEvents(ingresso, &quanti) || quanti == 0) {
            break;
        }
        std::vector<INPUT_RECORD> eventi(quanti);
        DWORD letti = 0;
        if (!ReadConsoleInputW(ingresso, eventi.data(), quanti, &letti)) {
            break;
        }
        for (DWORD i = 0; i < letti; ++i) {
            const INPUT_RECORD& e = eventi[i];
            if (e.EventType == KEY_EVENT && e.Event.KeyEvent.bKeyDown &&
                (anche_modificatori || !modificatore(e.Event.KeyEvent.wVirtualKeyCode))) {
                char testo[16];
                std::snprintf(testo, sizeof testo, "%s%02x/%04x", premuti.empty() ? "" : " ",
                              static_cast<unsigned>(e.Event.KeyEvent.wVirtualKeyCode),
                              static_cast<unsigned>(e.Event.KeyEvent.uChar.UnicodeChar));
                premuti += testo;
            }
        }
    }
    return premuti;
}

// Il programma su questa console; con `da_file` lo standard input viene dal file del dialogo.
bool avvia(PROCESS_INFORMATION& processo, bool da_file) {
    SECURITY_ATTRIBUTES ereditabile{sizeof ereditabile, nullptr, TRUE};
    const HANDLE dialogo =
        da_file ? CreateFileW(percorso(L"dialogo.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              &ereditabile, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                : GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE nulla = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &ereditabile,
                                     OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW avvio{};
    avvio.cb = sizeof avvio;
    avvio.dwFlags = STARTF_USESTDHANDLES;
    avvio.hStdInput = dialogo;
    avvio.hStdOutput = nulla;
    avvio.hStdError = nulla;
    std::wstring riga = L"\"" + programma + L"\"";
    const bool avviato = CreateProcessW(programma.c_str(), riga.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &avvio, &processo) != FALSE;
    if (da_file) {
        CloseHandle(dialogo);
    }
    CloseHandle(nulla);
    return avviato;
}

void prova(const std::wstring& n, bool da_file) {
    const DWORD prima = modo();
    FlushConsoleInputBuffer(ingresso);  // eventi in ritardo del caso di prima
    PROCESS_INFORMATION processo{};
    if (!avvia(processo, da_file)) {
        scrivi(L"esito." + n, "avvio fallito\n\n\n\n");
        return;
    }
    CloseHandle(processo.hThread);
    if (!da_file) {
        scrivi(L"avviato." + n, "\n");  // chi preme i tasti scriva ora il dialogo
    }
    // Pronto quando il programma ha messo la console in modo grezzo.
    for (DWORD passato = 0; passato < limite_ms && (modo() & tolti) != 0; passato += 10) {
        Sleep(10);
    }
    scrivi(L"pronto." + n, "\n");
    DWORD stato = 259;
    if (WaitForSingleObject(processo.hProcess, limite_ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(processo.hProcess, &stato);
    } else {
        TerminateProcess(processo.hProcess, 99);
    }
    CloseHandle(processo.hProcess);
    const DWORD dopo = modo();
    Sleep(300);  // ciò che resta del tasto arriva insieme a esso
    const std::string resto = premuti_in_coda(false);
    scrivi(L"esito." + n, std::to_string(stato) + "\n" + std::to_string(prima) + "\n" +
                              std::to_string(dopo) + "\n" + resto + "\n");
    SetConsoleMode(ingresso, prima);
}

void calibra(const std::wstring& n) {
    const DWORD prima = modo();
    SetConsoleMode(ingresso, prima & ~tolti);
    FlushConsoleInputBuffer(ingresso);
    scrivi(L"pronto." + n, "\n");
    Sleep(700);
    scrivi(L"byte." + n, premuti_in_coda(true) + "\n");
    SetConsoleMode(ingresso, prima);
}

}  // namespace

int wmain(int quanti, wchar_t** argomenti) {
    if (quanti < 3) {
        return 2;
    }
    cartella = argomenti[1];
    programma = argomenti[2];
    ingresso = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    scrivi(L"tty", "console\n");
    for (int caso = 1;; ++caso) {
        const std::wstring n = std::to_wstring(caso);
        std::string comando;
        // Ogni attesa ha il suo limite: senza comandi per un minuto il pilota non c'è più.
        for (DWORD passato = 0; comando.empty() && passato < 60000; passato += 20) {
            comando = leggi(L"comando." + n);
            if (comando.empty()) {
                Sleep(20);
            }
        }
        if (comando.empty() || comando == "fine") {
            return 0;
        }
        if (comando == "calibra") {
            calibra(n);
        } else {
            prova(n, comando == "prova");
        }
        scrivi(L"fatto." + n, "\n");
    }
}

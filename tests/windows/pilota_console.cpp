// SPDX-License-Identifier: MIT
// Prova l'attesa del tasto di magazzino.exe su una console vera: scrive eventi nella coda
// d'ingresso della console, ne legge il modo, manda eventi di controllo, e guarda come il
// programma finisce. Una riga per caso; lo stato di uscita è il numero dei casi falliti.
//
//   pilota_console.exe [percorso di magazzino.exe]
//   pilota_console.exe --misura N [percorso di magazzino.exe]   per le misure: due tempi in
//       millisecondi, dall'avvio del programma al modo grezzo, e da quando N eventi di focus e
//       una x sono nella coda alla sua fine (con N = 0, la sola x)
//
// Si riavvia da sé con CREATE_NO_WINDOW, così ha una console sua anche dove non c'è un desktop
// (wine senza display), e vi avvia magazzino.exe con lo standard input da un file e lo standard
// output e lo standard error su pipe.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD limite_ms = 10000;                // ogni attesa ha un limite
constexpr DWORD ancora_in_attesa_ms = 500;        // quanto deve resistere un'attesa che non finisce
constexpr DWORD limite_della_misura_ms = 240000;  // con --misura, per la fine del programma
constexpr DWORD tolti = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
constexpr wchar_t opzione_figlio[] = L"--sulla-console";
constexpr wchar_t opzione_misura[] = L"--misura";  // seguita dal numero di eventi

const std::string ingresso_consueto = "viti 100 dadi 250 bulloni 40 dadi\r\n";
const std::string uscita_consueta =
    "viti   100\r\ndadi   250\r\nbulloni   40\r\nFornisci nome di un articolo:  "
    "L'articolo  dadi  ha   250 pezzi in magazzino";

std::wstring programma;
std::wstring file_ingresso;
int eventi_da_misurare = -1;  // con --misura (0 o più): la misura invece dei casi
HANDLE ingresso_console = INVALID_HANDLE_VALUE;
volatile LONG ctrl_c_ricevuti = 0;

BOOL WINAPI conta_eventi(DWORD evento) {
    if (evento == CTRL_C_EVENT) {
        InterlockedIncrement(&ctrl_c_ricevuti);
    }
    return TRUE;  // il pilota resta: gli eventi sono per il programma in prova
}

// Un handle chiuso all'uscita dal blocco.
class handle {
public:
    explicit handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~handle() { chiudi(); }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    handle(handle&&) = delete;
    handle& operator=(handle&&) = delete;
    void chiudi() {
        if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) {
            CloseHandle(h_);
        }
        h_ = INVALID_HANDLE_VALUE;
    }
    void prendi(HANDLE h) {
        chiudi();
        h_ = h;
    }
    [[nodiscard]] HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

INPUT_RECORD tasto(bool giu, WORD vk, wchar_t carattere, DWORD stato = 0) {
    INPUT_RECORD evento{};
    evento.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = evento.Event.KeyEvent;
    k.bKeyDown = giu ? TRUE : FALSE;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = vk;
    k.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    k.uChar.UnicodeChar = carattere;
    k.dwControlKeyState = stato;
    return evento;
}

INPUT_RECORD premuto(WORD vk, wchar_t carattere, DWORD stato = 0) {
    return tasto(true, vk, carattere, stato);
}

// Da dove il programma legge gli articoli.
enum class ingresso { file_del_dialogo, console };

// magazzino.exe in prova: standard input dal file del dialogo (o la console), uscite su pipe.
class in_prova {
public:
    explicit in_prova(DWORD come, ingresso da = ingresso::file_del_dialogo)
        : sulla_console_del_pilota_(come == 0) {
        SECURITY_ATTRIBUTES ereditabile{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE leggi_uscita = nullptr;
        HANDLE scrivi_uscita = nullptr;
        HANDLE leggi_errori = nullptr;
        HANDLE scrivi_errori = nullptr;
        CreatePipe(&leggi_uscita, &scrivi_uscita, &ereditabile, 1 << 16);
        CreatePipe(&leggi_errori, &scrivi_errori, &ereditabile, 1 << 16);
        uscita_.prendi(leggi_uscita);
        errori_.prendi(leggi_errori);
        SetHandleInformation(leggi_uscita, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(leggi_errori, HANDLE_FLAG_INHERIT, 0);
        const handle figlio_uscita{scrivi_uscita};
        const handle figlio_errori{scrivi_errori};
        const handle figlio_ingresso{da == ingresso::console
                                         ? CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                       &ereditabile, OPEN_EXISTING, 0, nullptr)
                                         : CreateFileW(file_ingresso.c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ, &ereditabile, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr)};
        STARTUPINFOW avvio{};
        avvio.cb = sizeof avvio;
        avvio.dwFlags = STARTF_USESTDHANDLES;
        avvio.hStdInput = figlio_ingresso.get();
        avvio.hStdOutput = figlio_uscita.get();
        avvio.hStdError = figlio_errori.get();
        std::wstring riga = L"\"" + programma + L"\"";
        PROCESS_INFORMATION processo{};
        if (CreateProcessW(programma.c_str(), riga.data(), nullptr, nullptr, TRUE, come, nullptr,
                           nullptr, &avvio, &processo)) {
            processo_.prendi(processo.hProcess);
            filo_.prendi(processo.hThread);
            pid_ = processo.dwProcessId;
        }
    }
    // Un programma ancora in attesa sulla console del pilota si chiude con un tasto: ucciso
    // mentre legge, lascerebbe alla console una lettura in sospeso che si mangia il primo
    // evento del caso seguente.
    ~in_prova() {
        if (!avviato() || !in_attesa(0)) {
            return;
        }
        if (sulla_console_del_pilota_) {
            const INPUT_RECORD chiudi = premuto('X', L'x');
            // Più volte: una lettura in sospeso di un caso di prima può prendersi la prima.
            for (DWORD passato = 0; passato < limite_ms; passato += 100) {
                DWORD scritti = 0;
                WriteConsoleInputW(ingresso_console, &chiudi, 1, &scritti);
                if (!in_attesa(100)) {
                    return;
                }
            }
        }
        TerminateProcess(processo_.get(), 99);
        WaitForSingleObject(processo_.get(), limite_ms);
    }
    in_prova(const in_prova&) = delete;
    in_prova& operator=(const in_prova&) = delete;
    in_prova(in_prova&&) = delete;
    in_prova& operator=(in_prova&&) = delete;

    [[nodiscard]] bool avviato() const { return processo_.get() != INVALID_HANDLE_VALUE; }
    [[nodiscard]] DWORD pid() const { return pid_; }
    [[nodiscard]] HANDLE handle_del_processo() const { return processo_.get(); }
    // Il thread del programma, il solo che attende il tasto.
    [[nodiscard]] HANDLE filo() const { return filo_.get(); }
    // Vero se il programma è ancora vivo dopo `ms`.
    [[nodiscard]] bool in_attesa(DWORD ms) const {
        return WaitForSingleObject(processo_.get(), ms) == WAIT_TIMEOUT;
    }
    // Lo stato di uscita, o vuoto se non finisce entro il limite.
    [[nodiscard]] std::optional<DWORD> fine(DWORD limite = limite_ms) const {
        if (WaitForSingleObject(processo_.get(), limite) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD stato = 0;
        GetExitCodeProcess(processo_.get(), &stato);
        return stato;
    }
    // Ciò che è arrivato finora sullo standard output, senza aspettare la fine.
    std::string uscita_finora() {
        leggi_disponibile(uscita_.get(), uscita_letta_);
        return uscita_letta_;
    }
    // Tutto lo standard output e tutto lo standard error, a programma finito.
    std::string uscita() {
        leggi_tutto(uscita_.get(), uscita_letta_);
        return uscita_letta_;
    }
    std::string errori() {
        std::string letti;
        leggi_tutto(errori_.get(), letti);
        return letti;
    }

private:
    static void leggi_disponibile(HANDLE pipe, std::string& dove) {
        DWORD pronti = 0;
        while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &pronti, nullptr) && pronti > 0) {
            std::string pezzo(pronti, '\0');
            DWORD letti = 0;
            if (!ReadFile(pipe, pezzo.data(), pronti, &letti, nullptr) || letti == 0) {
                return;
            }
            dove.append(pezzo.data(), letti);
        }
    }
    static void leggi_tutto(HANDLE pipe, std::string& dove) {
        char pezzo[4096];
        DWORD letti = 0;
        while (ReadFile(pipe, pezzo, sizeof pezzo, &letti, nullptr) && letti > 0) {
            dove.append(pezzo, letti);
        }
    }

    bool sulla_console_del_pilota_;
    handle processo_;
    handle filo_;
    handle uscita_;
    handle errori_;
    DWORD pid_ = 0;
    std::string uscita_letta_;
};

DWORD modo() {
    DWORD m = 0;
    GetConsoleMode(ingresso_console, &m);
    return m;
}

// Vero appena `condizione()` lo è, falso se non lo diventa entro il limite.
template <typename vero_ora>
bool attendi(vero_ora condizione) {
    for (DWORD passato = 0; passato < limite_ms; passato += 5) {
        if (condizione()) {
            return true;
        }
        Sleep(5);
    }
    return condizione();
}

bool modo_grezzo() {
    return (modo() & tolti) == 0;
}

DWORD in_coda() {
    DWORD n = 0;
    GetNumberOfConsoleInputEvents(ingresso_console, &n);
    return n;
}

bool coda_vuota() {
    return in_coda() == 0;
}

std::vector<INPUT_RECORD> resto_in_coda() {
    std::vector<INPUT_RECORD> eventi(in_coda() + 1);
    DWORD letti = 0;
    PeekConsoleInputW(ingresso_console, eventi.data(), static_cast<DWORD>(eventi.size()), &letti);
    eventi.resize(letti);
    return eventi;
}

bool scrivi(const std::vector<INPUT_RECORD>& eventi) {
    DWORD scritti = 0;
    return WriteConsoleInputW(ingresso_console, eventi.data(), static_cast<DWORD>(eventi.size()),
                              &scritti) != FALSE &&
           scritti == eventi.size();
}

INPUT_RECORD evento_di(WORD tipo) {
    INPUT_RECORD evento{};
    evento.EventType = tipo;
    switch (tipo) {
        case FOCUS_EVENT:
            evento.Event.FocusEvent.bSetFocus = TRUE;
            break;
        case MOUSE_EVENT:
            evento.Event.MouseEvent.dwMousePosition = {3, 4};
            evento.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
            break;
        case WINDOW_BUFFER_SIZE_EVENT:
            evento.Event.WindowBufferSizeEvent.dwSize = {100, 40};
            break;
        case MENU_EVENT:
            evento.Event.MenuEvent.dwCommandId = 1;
            break;
        default:
            break;
    }
    return evento;
}

// I caratteri di una sequenza VT come li consegna la console: pressione e rilascio di ognuno.
std::vector<INPUT_RECORD> caratteri_vt(const std::wstring& caratteri) {
    std::vector<INPUT_RECORD> eventi;
    for (const wchar_t c : caratteri) {
        eventi.push_back(tasto(true, 0, c));
        eventi.push_back(tasto(false, 0, c));
    }
    return eventi;
}

// L'esito di un caso: i problemi trovati, o il motivo per saltarlo.
struct esito {
    std::vector<std::string> problemi;
    std::string salto;
    void controlla(bool vero, const std::string& problema) {
        if (!vero) {
            problemi.push_back(problema);
        }
    }
};

std::string esadecimale(DWORD valore) {
    char testo[16];
    std::snprintf(testo, sizeof testo, "0x%lx", static_cast<unsigned long>(valore));
    return testo;
}

LONGLONG adesso() {
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double ms_tra(LONGLONG da, LONGLONG a) {
    LARGE_INTEGER frequenza{};
    QueryPerformanceFrequency(&frequenza);
    return static_cast<double>(a - da) * 1000.0 / static_cast<double>(frequenza.QuadPart);
}

// Avvia il programma sulla console e aspetta che l'attesa cominci: il modo diventa grezzo.
bool in_attesa_del_tasto(esito& e, const in_prova& p) {
    e.controlla(p.avviato(), "il programma non parte");
    if (!p.avviato()) {
        return false;
    }
    const bool grezzo = attendi(modo_grezzo);
    e.controlla(grezzo, "il modo della console non diventa grezzo");
    return grezzo;
}

void modo_come_prima(esito& e, DWORD prima) {
    e.controlla(modo() == prima,
                "modo dopo " + esadecimale(modo()) + ", prima era " + esadecimale(prima));
}

// Il programma finisce entro il limite con lo stato 0 e il modo di prima.
void finisce_con_il_modo(esito& e, const in_prova& p, DWORD prima) {
    const std::optional<DWORD> stato = p.fine();
    e.controlla(stato.has_value(), "il programma non finisce");
    e.controlla(!stato || *stato == 0, "stato di uscita " + esadecimale(stato.value_or(0)));
    modo_come_prima(e, prima);
}

esito senza_console() {
    esito e;
    in_prova p{DETACHED_PROCESS};
    e.controlla(p.avviato(), "il programma non parte");
    const std::optional<DWORD> stato = p.fine();
    e.controlla(stato.has_value(), "senza console l'attesa deve finire subito");
    e.controlla(!stato || *stato == 0, "stato di uscita " + esadecimale(stato.value_or(0)));
    e.controlla(p.uscita() == uscita_consueta, "lo standard output non è il dialogo");
    e.controlla(p.errori().empty(), "lo standard error non è vuoto");
    return e;
}

esito nessun_evento() {
    esito e;
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    e.controlla(p.in_attesa(ancora_in_attesa_ms), "finisce senza che arrivi un tasto");
    scrivi({premuto('X', L'x')});
    finisce_con_il_modo(e, p, prima);
    return e;
}

// Eventi che non devono far finire l'attesa: tutti consumati, e l'attesa continua.
esito non_contano(const std::vector<INPUT_RECORD>& eventi) {
    esito e;
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    e.controlla(scrivi(eventi), "WriteConsoleInputW non riesce");
    e.controlla(attendi(coda_vuota), "gli eventi non vengono consumati");
    e.controlla(p.in_attesa(ancora_in_attesa_ms), "l'attesa finisce");
    scrivi({premuto('X', L'x')});
    finisce_con_il_modo(e, p, prima);
    return e;
}

esito un_carattere() {
    esito e;
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    const DWORD durante = modo();
    e.controlla(durante == (prima & ~tolti),
                "modo durante " + esadecimale(durante) + ", atteso " + esadecimale(prima & ~tolti));
    scrivi({premuto('X', L'x'), tasto(false, 'X', L'x')});
    finisce_con_il_modo(e, p, prima);
    e.controlla(p.uscita() == uscita_consueta, "lo standard output non è il dialogo");
    e.controlla(p.errori().empty(), "lo standard error non è vuoto");
    return e;
}

// Un tasto che è un evento di controllo solo con l'ingresso elaborato: qui è un tasto e basta.
esito tasto_qualunque(const INPUT_RECORD& evento) {
    esito e;
    const DWORD prima = modo();
    const LONG ctrl_c_prima = ctrl_c_ricevuti;
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    scrivi({evento});
    finisce_con_il_modo(e, p, prima);
    Sleep(200);  // un evento di controllo, se ci fosse, arriverebbe anche al pilota
    e.controlla(ctrl_c_ricevuti == ctrl_c_prima, "il tasto ha sollevato un evento Ctrl+C");
    e.controlla(coda_vuota(), "il tasto non è stato consumato");
    return e;
}

esito resta_cio_che_segue() {
    esito e;
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    scrivi({premuto('X', L'x'), premuto('Y', L'y'), tasto(false, 'Y', L'y')});
    finisce_con_il_modo(e, p, prima);
    const std::vector<INPUT_RECORD> resto = resto_in_coda();
    e.controlla(resto.size() == 2 && resto[0].EventType == KEY_EVENT &&
                    resto[0].Event.KeyEvent.bKeyDown &&
                    resto[0].Event.KeyEvent.uChar.UnicodeChar == L'y',
                "dopo la fine in coda restano " + std::to_string(resto.size()) +
                    " eventi, attesi i 2 della y");
    return e;
}

// Lo stato con cui il gestore di sistema chiude il programma dopo CTRL_C_EVENT o
// CTRL_BREAK_EVENT: su Windows ExitProcess(STATUS_CONTROL_C_EXIT); il gestore di wine esce con 0.
DWORD stato_dopo_ctrl_c() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return wine ? 0 : STATUS_CONTROL_C_EXIT;
}

// Manda l'evento alla console: il programma deve finire con lo stato del gestore di sistema.
// Falso se la console non sa mandarlo, con il motivo in e.salto.
bool chiuso_dall_evento(esito& e, const in_prova& p, DWORD evento) {
    if (!GenerateConsoleCtrlEvent(evento, 0)) {
        e.salto = "GenerateConsoleCtrlEvent non riesce su questa console (errore " +
                  std::to_string(GetLastError()) + ")";
        return false;
    }
    const std::optional<DWORD> stato = p.fine();
    e.controlla(stato.has_value(), "il programma non finisce");
    e.controlla(!stato || *stato == stato_dopo_ctrl_c(),
                "stato di uscita " + esadecimale(stato.value_or(0)) + ", atteso " +
                    esadecimale(stato_dopo_ctrl_c()));
    return true;
}

esito evento_di_controllo(DWORD evento) {
    esito e;
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    if (!chiuso_dall_evento(e, p, evento)) {
        return e;
    }
    modo_come_prima(e, prima);
    return e;
}

// Ctrl+C mentre il programma legge gli articoli dalla console, nel modo di prima: lo chiude il
// gestore di sistema, senza elenco né risposta.
esito ctrl_c_mentre_legge_gli_articoli() {
    esito e;
    const DWORD prima = modo();
    in_prova p{0, ingresso::console};
    e.controlla(p.avviato(), "il programma non parte");
    if (!p.avviato()) {
        return e;
    }
    scrivi({premuto('V', L'v'), tasto(false, 'V', L'v')});
    // Che il programma sia già nella lettura o no, l'evento lo chiude allo stesso modo.
    e.controlla(p.in_attesa(200), "il programma finisce senza gli articoli");
    if (!chiuso_dall_evento(e, p, CTRL_C_EVENT)) {
        return e;
    }
    e.controlla(p.uscita().empty(), "lo standard output non è vuoto: «" + p.uscita() + "»");
    modo_come_prima(e, prima);
    // Sotto wine la lettura di una riga del processo finito resta in sospeso e si prenderebbe i
    // tasti del caso seguente: un Invio la chiude. Su Windows resta in coda e si butta.
    scrivi({premuto(VK_RETURN, L'\r'), tasto(false, VK_RETURN, L'\r')});
    Sleep(100);
    FlushConsoleInputBuffer(ingresso_console);
    return e;
}

// La console del programma, che non è quella del pilota, perde il suo processo ospite.
esito console_che_sparisce() {
    esito e;
    in_prova p{CREATE_NO_WINDOW};
    e.controlla(p.avviato(), "il programma non parte");
    e.controlla(attendi([&p] { return p.uscita_finora() == uscita_consueta; }),
                "manca la risposta");
    e.controlla(p.in_attesa(ancora_in_attesa_ms), "senza un tasto l'attesa finisce");
    DWORD ospite = 0;
    const handle istantanea{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
    PROCESSENTRY32W voce{};
    voce.dwSize = sizeof voce;
    for (BOOL c = Process32FirstW(istantanea.get(), &voce); c;
         c = Process32NextW(istantanea.get(), &voce)) {
        if (voce.th32ParentProcessID == p.pid() && _wcsicmp(voce.szExeFile, L"conhost.exe") == 0) {
            ospite = voce.th32ProcessID;
        }
    }
    if (ospite == 0) {
        e.salto = "il processo ospite della console non si trova";
        return e;
    }
    const handle processo_ospite{OpenProcess(PROCESS_TERMINATE, FALSE, ospite)};
    e.controlla(TerminateProcess(processo_ospite.get(), 1) != FALSE, "l'ospite non si chiude");
    e.controlla(p.fine().has_value(), "senza console l'attesa continua");
    return e;
}

// Per la durata del blocco la console ha il modo d'ingresso `voluto`, se lo accetta così com'è;
// all'uscita torna al modo di prima.
class con_il_modo {
public:
    explicit con_il_modo(DWORD voluto) : prima_(modo()) {
        riuscito_ = SetConsoleMode(ingresso_console, voluto) && modo() == voluto;
    }
    ~con_il_modo() { SetConsoleMode(ingresso_console, prima_); }
    con_il_modo(const con_il_modo&) = delete;
    con_il_modo& operator=(const con_il_modo&) = delete;
    con_il_modo(con_il_modo&&) = delete;
    con_il_modo& operator=(con_il_modo&&) = delete;
    [[nodiscard]] bool riuscito() const { return riuscito_; }

private:
    DWORD prima_;
    bool riuscito_ = false;
};

// Il modo d'ingresso di adesso, con l'ingresso VT in più se `vt`.
DWORD con_vt_se(bool vt) {
    return vt ? modo() | ENABLE_VIRTUAL_TERMINAL_INPUT : modo();
}

// I caratteri dei tasti premuti tra gli eventi dati.
std::wstring premuti(const std::vector<INPUT_RECORD>& eventi) {
    std::wstring caratteri;
    for (const INPUT_RECORD& r : eventi) {
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) {
            caratteri.push_back(r.Event.KeyEvent.uChar.UnicodeChar);
        }
    }
    return caratteri;
}

// Con l'ingresso VT acceso prima dell'avvio se `vt`: il programma arriva all'attesa, riceve
// `eventi`, deve finire con il modo di prima; ritorna ciò che resta in coda, o nulla se il caso
// è saltato o non è arrivato fin lì.
std::optional<std::vector<INPUT_RECORD>> resto_dopo(esito& e, bool vt,
                                                    const std::vector<INPUT_RECORD>& eventi) {
    const con_il_modo con_vt{con_vt_se(vt)};
    if (!con_vt.riuscito()) {
        e.salto = "la console non accetta l'ingresso VT";
        return std::nullopt;
    }
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return std::nullopt;
    }
    if (vt) {
        e.controlla((modo() & ENABLE_VIRTUAL_TERMINAL_INPUT) != 0, "l'attesa spegne l'ingresso VT");
    }
    scrivi(eventi);
    finisce_con_il_modo(e, p, prima);
    return resto_in_coda();
}

// Con l'ingresso VT: il tasto speciale arriva in caratteri e va consumato per intero; ciò che
// segue resta, e il modo torna quello con l'ingresso VT.
esito ingresso_vt(const std::wstring& tasto_vt, const std::wstring& dopo) {
    esito e;
    std::vector<INPUT_RECORD> eventi = caratteri_vt(tasto_vt);
    const std::vector<INPUT_RECORD> seguenti = caratteri_vt(dopo);
    eventi.insert(eventi.end(), seguenti.begin(), seguenti.end());
    const std::optional<std::vector<INPUT_RECORD>> resto = resto_dopo(e, true, eventi);
    if (!resto) {
        return e;
    }
    const std::wstring rimasti = premuti(*resto);
    std::string leggibili;
    for (const wchar_t c : rimasti) {
        leggibili += c == 0x1b ? std::string("ESC") : std::string(1, static_cast<char>(c));
    }
    e.controlla(rimasti == dopo, "restano in coda " + std::to_string(rimasti.size()) +
                                     " caratteri premuti (" + leggibili + "), attesi " +
                                     std::to_string(dopo.size()));
    return e;
}

// Un carattere che la console consegna in più eventi, seguito da z: l'attesa finisce una volta
// sola, il modo torna com'era, e in coda restano esattamente `resto` eventi, tra cui, di
// premuto, solo la z (nessuno se `z_resta` è falso: gli eventi non davano un tasto, e il tasto
// è la z). Con `vt` l'ingresso VT è acceso prima dell'avvio.
esito un_carattere_in_piu_eventi(std::vector<INPUT_RECORD> eventi, std::size_t resto, bool vt,
                                 bool z_resta = true) {
    esito e;
    eventi.push_back(premuto('Z', L'z'));
    eventi.push_back(tasto(false, 'Z', L'z'));
    const std::optional<std::vector<INPUT_RECORD>> rimasti = resto_dopo(e, vt, eventi);
    if (!rimasti) {
        return e;
    }
    const std::wstring premuti_rimasti = premuti(*rimasti);
    e.controlla(rimasti->size() == resto && premuti_rimasti == (z_resta ? L"z" : L""),
                "restano in coda " + std::to_string(rimasti->size()) + " eventi, " +
                    std::to_string(premuti_rimasti.size()) + " premuti; attesi " +
                    std::to_string(resto) + " eventi" +
                    (z_resta ? " e la sola z premuta" : ", nessuno premuto"));
    return e;
}

// Un codice Alt: Alt giù, le cifre del tastierino giù e su senza carattere, il carattere sul
// rilascio di Alt. L'Alt destro di una tastiera americana è RIGHT_ALT_PRESSED, e il suo tasto ha
// ENHANCED_KEY.
std::vector<INPUT_RECORD> codice_alt(const std::vector<WORD>& cifre, wchar_t carattere,
                                     DWORD blocchi, bool destro = false) {
    const DWORD tenuto = (destro ? RIGHT_ALT_PRESSED : LEFT_ALT_PRESSED) | blocchi;
    const DWORD lato = destro ? ENHANCED_KEY : 0;
    std::vector<INPUT_RECORD> eventi{premuto(VK_MENU, 0, tenuto | lato)};
    for (const WORD cifra : cifre) {
        eventi.push_back(premuto(cifra, 0, tenuto));
        eventi.push_back(tasto(false, cifra, 0, tenuto));
    }
    eventi.push_back(tasto(false, VK_MENU, carattere, blocchi | lato));
    return eventi;
}

// I tasti del tastierino: con Bloc Num le cifre, senza i tasti di spostamento che ne prendono il
// posto (per il 5 VK_CLEAR), senza ENHANCED_KEY.
struct tasto_del_tastierino {
    int cifra;
    WORD con_bloc_num;
    WORD senza_bloc_num;
    wchar_t carattere;  // quello del codice: la cifra sola in CP437, per lo 0 Alt+0128, €
};

constexpr tasto_del_tastierino tastierino[] = {
    {0, VK_NUMPAD0, VK_INSERT, L'\u20ac'}, {1, VK_NUMPAD1, VK_END, L'\u263a'},
    {2, VK_NUMPAD2, VK_DOWN, L'\u263b'},   {3, VK_NUMPAD3, VK_NEXT, L'\u2665'},
    {4, VK_NUMPAD4, VK_LEFT, L'\u2666'},   {5, VK_NUMPAD5, VK_CLEAR, L'\u2663'},
    {6, VK_NUMPAD6, VK_RIGHT, L'\u2660'},  {7, VK_NUMPAD7, VK_HOME, L'\u2022'},
    {8, VK_NUMPAD8, VK_UP, L'\u25d8'},     {9, VK_NUMPAD9, VK_PRIOR, L'\u25cb'},
};

// Il codice Alt che comincia con il tasto `t`: la sua cifra sola, o 0128.
std::vector<INPUT_RECORD> codice_alt_di(const tasto_del_tastierino& t, bool bloc_num, bool destro) {
    const auto vk = [bloc_num](const tasto_del_tastierino& di) {
        return bloc_num ? di.con_bloc_num : di.senza_bloc_num;
    };
    std::vector<WORD> cifre{vk(t)};
    if (t.cifra == 0) {
        cifre.insert(cifre.end(), {vk(tastierino[1]), vk(tastierino[2]), vk(tastierino[8])});
    }
    return codice_alt(cifre, t.carattere, bloc_num ? NUMLOCK_ON : 0, destro);
}

// Un carattere incollato che la tastiera non ha: Alt giù, Alt su con il carattere.
std::vector<INPUT_RECORD> incollato(const std::wstring& caratteri) {
    std::vector<INPUT_RECORD> eventi;
    for (const wchar_t c : caratteri) {
        eventi.push_back(premuto(VK_MENU, 0, LEFT_ALT_PRESSED));
        eventi.push_back(tasto(false, VK_MENU, c));
    }
    return eventi;
}

constexpr wchar_t alta = 0xD83D;  // U+1F600, la faccina che sorride
constexpr wchar_t bassa = 0xDE00;

INPUT_RECORD pacchetto(bool giu, wchar_t meta) {
    return tasto(giu, VK_PACKET, meta);
}

// Il byte 0 come lo consegna una pseudo-console: il tasto che la tastiera dà per NUL, senza
// carattere.
esito nul_da_pseudo_console() {
    const SHORT tasto_nul = VkKeyScanW(L'\0');
    if (tasto_nul == -1) {
        esito e;
        e.salto = "la tastiera non ha un tasto per NUL";
        return e;
    }
    const auto codice = static_cast<unsigned>(static_cast<unsigned short>(tasto_nul));
    DWORD stato = 0;
    stato |= (codice & 0x100U) != 0 ? SHIFT_PRESSED : 0;
    stato |= (codice & 0x200U) != 0 ? LEFT_CTRL_PRESSED : 0;
    stato |= (codice & 0x400U) != 0 ? LEFT_ALT_PRESSED : 0;
    return un_carattere_in_piu_eventi({premuto(static_cast<WORD>(codice & 0xFFU), 0, stato)}, 2,
                                      false);
}

// Il mouse che si sposta, senza tasti: il più comune degli eventi che arrivano in mezzo a un tasto.
INPUT_RECORD mouse_che_si_sposta() {
    INPUT_RECORD evento{};
    evento.EventType = MOUSE_EVENT;
    evento.Event.MouseEvent.dwMousePosition = {5, 6};
    evento.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    return evento;
}

// I caratteri premuti tra gli eventi, senza i tasti premuti che non ne danno (Shift ripetuto).
std::wstring caratteri_premuti(const std::vector<INPUT_RECORD>& eventi) {
    std::wstring caratteri = premuti(eventi);
    std::erase(caratteri, L'\0');
    return caratteri;
}

// Con l'ingresso VT acceso prima dell'avvio se `vt`: il programma arriva all'attesa, `intanto`
// gli scrive gli eventi (falso se il caso va saltato, con il motivo in e.salto), poi deve finire
// con il modo di prima, e in coda devono restare esattamente i caratteri premuti `restano`.
template <typename azioni>
esito nel_mezzo_dell_attesa(bool vt, const std::wstring& restano, azioni intanto) {
    esito e;
    const con_il_modo con_vt{con_vt_se(vt)};
    if (!con_vt.riuscito()) {
        e.salto = "la console non accetta l'ingresso VT";
        return e;
    }
    const DWORD prima = modo();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p) || !intanto(e, p)) {
        return e;
    }
    finisce_con_il_modo(e, p, prima);
    const std::wstring rimasti = caratteri_premuti(resto_in_coda());
    e.controlla(rimasti == restano, "restano in coda " + std::to_string(rimasti.size()) +
                                        " caratteri premuti, attesi " +
                                        std::to_string(restano.size()));
    return e;
}

// Un tasto a metà nel tempo: `inizio`, poi `intanto` ogni `ogni_ms` finché passano `per_ms`,
// poi `dopo`. L'attesa deve finire con il modo di prima, e dei caratteri premuti devono restare
// in coda esattamente `restano`: i 50 ms contano dall'ultimo evento che ha fatto andare avanti
// il tasto, e gli altri non li allungano.
struct nel_tempo {
    bool vt;
    std::vector<INPUT_RECORD> inizio;
    std::optional<INPUT_RECORD> intanto;
    DWORD ogni_ms;
    DWORD per_ms;
    std::vector<INPUT_RECORD> dopo;
    std::wstring restano;
};

esito tasto_nel_tempo(const nel_tempo& caso) {
    return nel_mezzo_dell_attesa(caso.vt, caso.restano, [&](esito& e, const in_prova&) {
        e.controlla(scrivi(caso.inizio), "WriteConsoleInputW non riesce");
        for (DWORD passato = caso.ogni_ms; passato <= caso.per_ms; passato += caso.ogni_ms) {
            Sleep(caso.ogni_ms);
            if (caso.intanto) {
                scrivi({*caso.intanto});
            }
        }
        if (!caso.dopo.empty()) {
            e.controlla(scrivi(caso.dopo), "WriteConsoleInputW non riesce");
        }
        return true;
    });
}

const std::vector<INPUT_RECORD> esc_vt = caratteri_vt(L"\x1b");
const std::vector<INPUT_RECORD> z_vt = caratteri_vt(L"z");

// `quanti` eventi di focus, che non contano, poi la x premuta e rilasciata.
std::vector<INPUT_RECORD> focus_poi_x(std::size_t quanti) {
    std::vector<INPUT_RECORD> eventi(quanti, evento_di(FOCUS_EVENT));
    eventi.push_back(premuto('X', L'x'));
    eventi.push_back(tasto(false, 'X', L'x'));
    return eventi;
}

// Una lunga coda di eventi che non contano, poi x e z: la x chiude l'attesa, nulla va perso, e
// il primo evento rimasto è il rilascio della x.
esito coda_lunga() {
    esito e;
    std::vector<INPUT_RECORD> eventi = focus_poi_x(10000);
    eventi.push_back(premuto('Z', L'z'));
    const std::optional<std::vector<INPUT_RECORD>> resto = resto_dopo(e, false, eventi);
    if (!resto) {
        return e;
    }
    const auto e_il_tasto = [](const INPUT_RECORD& r, bool giu, wchar_t c) {
        return r.EventType == KEY_EVENT && (r.Event.KeyEvent.bKeyDown != FALSE) == giu &&
               r.Event.KeyEvent.uChar.UnicodeChar == c;
    };
    e.controlla(resto->size() == 2 && e_il_tasto((*resto)[0], false, L'x') &&
                    e_il_tasto((*resto)[1], true, L'z'),
                "restano in coda " + std::to_string(resto->size()) +
                    " eventi, attesi il rilascio della x e poi la z");
    return e;
}

// Sotto wine un processo che finisce mentre è fermo in ReadConsoleInputW (chiuso da un evento di
// controllo o ucciso) lascia alla console una lettura in sospeso, che si prende il primo evento
// scritto dopo. Prima di ogni caso si danno a quelle letture eventi che non contano, finché uno
// resta in coda; su Windows il primo resta subito.
int libera_letture_in_sospeso() {
    int presi = 0;
    for (; presi < 16; ++presi) {
        FlushConsoleInputBuffer(ingresso_console);
        if (!scrivi({evento_di(FOCUS_EVENT)})) {
            break;
        }
        Sleep(20);
        if (in_coda() > 0) {
            break;
        }
    }
    FlushConsoleInputBuffer(ingresso_console);
    return presi;
}

// Vero se tra gli eventi ce n'è uno che fa andare avanti un tasto: un carattere premuto, o quello
// che porta il rilascio di Alt.
bool fa_andare_avanti(const std::vector<INPUT_RECORD>& eventi) {
    return std::any_of(eventi.begin(), eventi.end(), [](const INPUT_RECORD& r) {
        const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        return r.EventType == KEY_EVENT && k.uChar.UnicodeChar != 0 &&
               (k.bKeyDown || k.wVirtualKeyCode == VK_MENU);
    });
}

constexpr double finestra_ms = 50;  // quanto il programma aspetta il carattere seguente di un tasto
constexpr int giri_per_la_finestra = 10;

// Un tasto in pezzi, ciascuno un blocco di eventi scritti insieme, `distanza_ms` l'uno
// dall'altro, sulla console nel modo `modo`: il programma deve finire con il modo di prima, e dei
// caratteri premuti devono restare in coda esattamente `restano`. Se `in_tempo`, l'esito dipende
// dai 50 ms: un giro vale solo se ogni pezzo che fa andare avanti il tasto è tutto in coda entro
// 50 ms da quando si è cominciato a scrivere il precedente (il programma non può averlo letto
// prima), lo si misura, e un giro in ritardo, su una macchina carica, si rifà.
struct a_pezzi {
    DWORD modo;
    std::vector<std::vector<INPUT_RECORD>> pezzi;
    DWORD distanza_ms;
    bool in_tempo;
    std::wstring restano;
};

esito tasto_a_pezzi(const a_pezzi& caso) {
    for (int giro = 0; giro < giri_per_la_finestra; ++giro) {
        if (giro > 0) {
            libera_letture_in_sospeso();
        }
        esito e;
        bool puntuale = true;
        {
            const con_il_modo con{caso.modo};
            if (!con.riuscito()) {
                e.salto = "la console non accetta il modo " + esadecimale(caso.modo);
                return e;
            }
            const DWORD prima = modo();
            in_prova p{0};
            if (!in_attesa_del_tasto(e, p)) {
                return e;
            }
            LONGLONG inizio_del_precedente = 0;
            for (std::size_t i = 0; i < caso.pezzi.size(); ++i) {
                if (i > 0) {
                    Sleep(caso.distanza_ms);
                }
                const LONGLONG inizio = adesso();
                e.controlla(scrivi(caso.pezzi[i]), "WriteConsoleInputW non riesce");
                if (fa_andare_avanti(caso.pezzi[i])) {
                    puntuale = puntuale &&
                               (i == 0 || ms_tra(inizio_del_precedente, adesso()) < finestra_ms);
                    inizio_del_precedente = inizio;
                }
            }
            finisce_con_il_modo(e, p, prima);
            const std::wstring rimasti = caratteri_premuti(resto_in_coda());
            e.controlla(rimasti == caso.restano,
                        "restano in coda " + std::to_string(rimasti.size()) +
                            " caratteri premuti, attesi " + std::to_string(caso.restano.size()));
        }
        if (puntuale || !caso.in_tempo) {
            return e;
        }
    }
    esito e;
    e.salto = "in nessuno dei " + std::to_string(giri_per_la_finestra) +
              " giri i pezzi sono arrivati entro 50 ms l'uno dall'altro";
    return e;
}

// Il thread del programma fermo per la durata del blocco, come un processo rimasto senza CPU:
// riprende all'uscita, per ogni strada.
class thread_fermo {
public:
    explicit thread_fermo(HANDLE filo) : filo_(filo), fermo_(SuspendThread(filo) != DWORD(-1)) {}
    ~thread_fermo() {
        if (fermo_) {
            ResumeThread(filo_);
        }
    }
    thread_fermo(const thread_fermo&) = delete;
    thread_fermo& operator=(const thread_fermo&) = delete;
    thread_fermo(thread_fermo&&) = delete;
    thread_fermo& operator=(thread_fermo&&) = delete;
    [[nodiscard]] bool fermo() const { return fermo_; }

private:
    HANDLE filo_;
    bool fermo_;
};

// Quanto il programma resta fermo: ben oltre i 50 ms di un tasto a metà.
constexpr DWORD fermo_ms = 200;
// Quanti eventi il programma guarda alla volta: un blocco intero di focus lo fa tornare all'attesa
// senza che il tasto sia andato avanti.
constexpr std::size_t eventi_per_blocco = 128;

// Il programma che torna in ritardo, in un punto del tasto: `prima` si scrive e il programma lo
// consuma tutto; poi lo si ferma, si scrive `durante`, e lo si riprende dopo fermo_ms; poi si
// scrive `dopo` (solo dove il programma non ha un tasto a metà, che allo scadere finirebbe in una
// gara con la scrittura). Ciò che è arrivato mentre era fermo è arrivato in tempo: il tasto che
// vi è intero resta un tasto solo; quello che non è intero finisce con ciò che è arrivato, e
// l'attesa non resta appesa. Restano in coda esattamente i caratteri premuti `restano`.
struct trattenuto {
    bool vt;
    std::vector<INPUT_RECORD> prima;
    std::vector<INPUT_RECORD> durante;
    std::vector<INPUT_RECORD> dopo;
    std::wstring restano;
};

esito tasto_trattenuto(const trattenuto& caso) {
    return nel_mezzo_dell_attesa(caso.vt, caso.restano, [&](esito& e, const in_prova& p) {
        if (!caso.prima.empty()) {
            e.controlla(scrivi(caso.prima), "WriteConsoleInputW non riesce");
            e.controlla(attendi(coda_vuota), "il programma non consuma il principio del tasto");
        }
        // Il tempo di arrivare all'attesa seguente, dopo aver tolto gli eventi dalla coda: fermo
        // prima di lì il programma non ha ancora contato i 50 ms, e il caso vale lo stesso.
        Sleep(20);
        {
            const thread_fermo fermo{p.filo()};
            if (!fermo.fermo()) {
                e.salto =
                    "SuspendThread non riesce (errore " + std::to_string(GetLastError()) + ")";
                return false;
            }
            if (!caso.durante.empty()) {
                e.controlla(scrivi(caso.durante), "WriteConsoleInputW non riesce");
            }
            Sleep(fermo_ms);
        }
        if (!caso.dopo.empty()) {
            e.controlla(scrivi(caso.dopo), "WriteConsoleInputW non riesce");
        }
        return true;
    });
}

// Una faccina in due metà, poi la z.
std::vector<INPUT_RECORD> faccina_poi_z() {
    return {pacchetto(true, alta),   pacchetto(false, alta), pacchetto(true, bassa),
            pacchetto(false, bassa), premuto('Z', L'z'),     tasto(false, 'Z', L'z')};
}

std::vector<INPUT_RECORD> dopo_la_prima_meta(std::size_t focus_prima) {
    std::vector<INPUT_RECORD> eventi(focus_prima, evento_di(FOCUS_EVENT));
    const std::vector<INPUT_RECORD> tutto = faccina_poi_z();
    eventi.insert(eventi.end(), tutto.begin() + 1, tutto.end());
    return eventi;
}

// Il contenuto di un file letto fino in fondo; vuoto se non si apre.
std::string contenuto(const std::wstring& percorso) {
    const handle file{CreateFileW(percorso.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    std::string letto;
    char pezzo[4096];
    DWORD letti = 0;
    while (ReadFile(file.get(), pezzo, sizeof pezzo, &letti, nullptr) && letti > 0) {
        letto.append(pezzo, letti);
    }
    return letto;
}

// La voce `nome=` di un ambiente di /proc (voci separate da NUL), vuota se non c'è.
std::string voce_dell_ambiente(const std::string& ambiente, const std::string& nome) {
    const std::string cercata = nome + "=";
    for (std::size_t inizio = 0; inizio < ambiente.size();) {
        const std::size_t fine = std::min(ambiente.find('\0', inizio), ambiente.size());
        if (ambiente.compare(inizio, cercata.size(), cercata) == 0) {
            return ambiente.substr(inizio, fine - inizio);
        }
        inizio = fine + 1;
    }
    return {};
}

// Sotto wine ogni processo di Windows è un processo di Linux, visibile da /proc come Z:\proc:
// quelli che fanno girare un programma con il nome di magazzino.exe nel prefisso di wine del
// pilota. Su Windows, dove Z:\proc non c'è, nessuno.
std::set<unsigned long> processi_unix_del_programma() {
    std::set<unsigned long> trovati;
    std::wstring nome = programma.substr(programma.find_last_of(L"\\/") + 1);
    CharLowerW(nome.data());
    const std::string prefisso =
        voce_dell_ambiente(contenuto(L"Z:\\proc\\self\\environ"), "WINEPREFIX");
    WIN32_FIND_DATAW voce{};
    const HANDLE ricerca = FindFirstFileW(L"Z:\\proc\\*", &voce);
    if (ricerca == INVALID_HANDLE_VALUE) {
        return trovati;
    }
    do {
        const std::wstring cartella = voce.cFileName;
        if (cartella.empty() || cartella.find_first_not_of(L"0123456789") != std::wstring::npos) {
            continue;
        }
        const std::wstring radice = L"Z:\\proc\\" + cartella + L"\\";
        const std::string riga = contenuto(radice + L"cmdline");
        std::wstring comando(riga.c_str(), riga.c_str() + std::strlen(riga.c_str()));
        CharLowerW(comando.data());
        if (comando.size() >= nome.size() &&
            comando.compare(comando.size() - nome.size(), nome.size(), nome) == 0 &&
            voce_dell_ambiente(contenuto(radice + L"environ"), "WINEPREFIX") == prefisso) {
            trovati.insert(std::wcstoul(cartella.c_str(), nullptr, 10));
        }
    } while (FindNextFileW(ricerca, &voce));
    FindClose(ricerca);
    return trovati;
}

// Il tempo di CPU di un processo, utente e sistema, in millisecondi: su Windows da
// GetProcessTimes, sotto wine, dove quella dà 0, dal /proc del processo di Linux che lo fa girare
// (i tick di /proc/PID/stat, 100 al secondo).
class tempo_di_cpu {
public:
    tempo_di_cpu(const in_prova& p, const std::set<unsigned long>& prima) : processo_(p) {
        for (const unsigned long pid : processi_unix_del_programma()) {
            if (prima.count(pid) == 0) {
                unix_.push_back(pid);
            }
        }
    }
    // Vuoto se non lo si sa leggere: sotto wine più processi nuovi, o nessuno.
    [[nodiscard]] std::optional<double> ms() const {
        if (unix_.size() > 1) {
            return std::nullopt;
        }
        if (unix_.size() == 1) {
            const std::string stat =
                contenuto(L"Z:\\proc\\" + std::to_wstring(unix_[0]) + L"\\stat");
            const std::size_t dopo_il_nome = stat.rfind(')');
            if (dopo_il_nome == std::string::npos) {
                return std::nullopt;
            }
            // Dopo il nome: lo stato è il campo 3, utime e stime il 14 e il 15.
            std::vector<std::string> campi;
            std::size_t inizio = dopo_il_nome + 2;
            while (inizio < stat.size()) {
                const std::size_t fine = std::min(stat.find(' ', inizio), stat.size());
                campi.push_back(stat.substr(inizio, fine - inizio));
                inizio = fine + 1;
            }
            if (campi.size() < 13) {
                return std::nullopt;
            }
            return 10.0 * static_cast<double>(std::stoull(campi[11]) + std::stoull(campi[12]));
        }
        FILETIME creato{};
        FILETIME finito{};
        FILETIME sistema{};
        FILETIME utente{};
        if (!GetProcessTimes(processo_.handle_del_processo(), &creato, &finito, &sistema,
                             &utente)) {
            return std::nullopt;
        }
        const auto cento_ns = [](const FILETIME& f) {
            return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
        };
        return static_cast<double>(cento_ns(sistema) + cento_ns(utente)) / 10000.0;
    }
    [[nodiscard]] bool sotto_wine() const { return !unix_.empty(); }

private:
    const in_prova& processo_;
    std::vector<unsigned long> unix_;
};

// Dopo un evento che non conta, l'attesa dorme: in un secondo il programma non usa che una
// frazione minima della CPU, misurata da fuori. Un'attesa che gira a vuoto ne prende quanta ne
// trova.
esito non_gira_a_vuoto(const INPUT_RECORD& evento) {
    esito e;
    const DWORD prima = modo();
    const std::set<unsigned long> gia_in_giro = processi_unix_del_programma();
    in_prova p{0};
    if (!in_attesa_del_tasto(e, p)) {
        return e;
    }
    const tempo_di_cpu cpu{p, gia_in_giro};
    e.controlla(scrivi({evento}), "WriteConsoleInputW non riesce");
    e.controlla(attendi(coda_vuota), "l'evento non viene consumato");
    const std::optional<double> cpu_prima = cpu.ms();
    const LONGLONG da = adesso();
    Sleep(1000);
    const std::optional<double> cpu_dopo = cpu.ms();
    const double passati = ms_tra(da, adesso());
    if (!cpu_prima || !cpu_dopo || (*cpu_dopo == 0 && !cpu.sotto_wine())) {
        e.salto = "il tempo di CPU del programma non si legge";
    } else {
        const double usati = *cpu_dopo - *cpu_prima;
        e.controlla(usati < passati / 10, "in attesa usa " + std::to_string(std::lround(usati)) +
                                              " ms di CPU in " +
                                              std::to_string(std::lround(passati)) + " ms");
    }
    scrivi({premuto('X', L'x')});
    finisce_con_il_modo(e, p, prima);
    return e;
}

struct caso {
    std::string nome;
    std::function<esito()> prova;
};

template <WORD vk, DWORD stato = 0, bool giu = true>
esito non_conta_il_tasto() {
    return non_contano({tasto(giu, vk, 0, stato)});
}

template <WORD tipo>
esito non_conta_l_evento() {
    return non_contano({evento_di(tipo)});
}

bool apri_la_console() {
    ingresso_console =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (ingresso_console == INVALID_HANDLE_VALUE) {
        std::printf("NO   il pilota non ha una console (errore %lu)\n", GetLastError());
        return false;
    }
    return true;
}

// Per le misure, non per i casi. Stampa due tempi in millisecondi: dall'avvio del programma al
// modo grezzo, e da quando `eventi` eventi di focus e una x sono nella coda, scritti appena il
// modo è grezzo, alla sua fine. Lo stato di uscita dice se la misura c'è stata; se no, la riga
// dice perché.
int misura_la_coda(int eventi) {
    if (!apri_la_console()) {
        return 1;
    }
    const std::vector<INPUT_RECORD> coda = focus_poi_x(static_cast<std::size_t>(eventi));
    const LONGLONG avvio = adesso();
    in_prova p{0};
    if (!p.avviato()) {
        std::printf("NO   il programma non parte\n");
        return 1;
    }
    // Senza pause: il primo istante in cui il modo è grezzo.
    while (!modo_grezzo()) {
        if (ms_tra(avvio, adesso()) > limite_ms || !p.in_attesa(0)) {
            std::printf("NO   il modo della console non diventa grezzo\n");
            return 1;
        }
        Sleep(0);
    }
    const LONGLONG grezzo = adesso();
    if (!scrivi(coda)) {
        std::printf("NO   WriteConsoleInputW non scrive tutta la coda (%lu eventi in coda)\n",
                    in_coda());
        return 1;
    }
    // Il programma di confronto che guarda gli eventi uno per volta impiega secondi per una coda
    // lunga, e su una macchina carica più del limite dei casi: qui conta solo che finisca.
    const std::optional<DWORD> stato = p.fine(limite_della_misura_ms);
    const LONGLONG fine_misura = adesso();
    if (!stato) {
        std::printf("NO   il programma non finisce dopo la x (%lu eventi ancora in coda)\n",
                    in_coda());
        return 1;
    }
    if (*stato != 0) {
        std::printf("NO   il programma finisce con lo stato %lu\n", *stato);
        return 1;
    }
    std::printf("%.2f %.2f\n", ms_tra(avvio, grezzo), ms_tra(grezzo, fine_misura));
    CloseHandle(ingresso_console);
    return 0;
}

// I casi di ogni membro di una classe: ogni tasto del tastierino in un codice Alt; il tasto Esc
// con ogni bit del modo d'ingresso; i tasti in pezzi a 30 ms l'uno dall'altro; l'attesa dopo ogni
// evento che non conta.
void aggiungi_i_casi_generati(std::vector<caso>& casi, DWORD modo_iniziale) {
    for (const tasto_del_tastierino& t : tastierino) {
        for (const bool bloc_num : {true, false}) {
            for (const bool destro : {false, true}) {
                casi.push_back({"codice Alt dal tastierino " + std::to_string(t.cifra) +
                                    (bloc_num ? " con Bloc Num" : " senza Bloc Num") +
                                    (destro ? ", Alt destro" : ", Alt sinistro"),
                                [&t, bloc_num, destro] {
                                    return un_carattere_in_piu_eventi(
                                        codice_alt_di(t, bloc_num, destro), 2, false);
                                }});
            }
        }
    }

    // Solo il bit dell'ingresso VT dice se Esc può cominciare una sequenza: con ognuno degli
    // altri, da solo, Esc è un tasto e la z 20 ms dopo resta; con l'ingresso VT in più, Esc e
    // la z sono Alt+z. Con l'eco serve anche l'ingresso a righe: senza, la console lo rifiuta.
    const std::vector<INPUT_RECORD> esc{premuto(VK_ESCAPE, L'\x1b'),
                                        tasto(false, VK_ESCAPE, L'\x1b')};
    const std::vector<INPUT_RECORD> z{premuto('Z', L'z'), tasto(false, 'Z', L'z')};
    for (const DWORD bit :
         {DWORD{0}, DWORD{ENABLE_PROCESSED_INPUT}, DWORD{ENABLE_LINE_INPUT},
          DWORD{ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT}, DWORD{ENABLE_WINDOW_INPUT},
          DWORD{ENABLE_MOUSE_INPUT}, DWORD{ENABLE_INSERT_MODE},
          DWORD{ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS}, DWORD{ENABLE_EXTENDED_FLAGS},
          DWORD{ENABLE_AUTO_POSITION}}) {
        for (const bool con_vt : {false, true}) {
            const DWORD m = bit | (con_vt ? ENABLE_VIRTUAL_TERMINAL_INPUT : 0);
            casi.push_back(
                {"modo " + esadecimale(m) +
                     (con_vt ? ": Esc e z 20 ms dopo sono Alt+z"
                             : ": Esc è un tasto, la z 20 ms dopo resta"),
                 [=] {
                     return tasto_a_pezzi({m, {esc, z}, 20, con_vt, con_vt ? L"" : L"z"});
                 }});
        }
    }

    // I 50 ms ricominciano da ogni evento che fa andare avanti il tasto, dovunque stia nel
    // blocco di eventi che il programma trova nella coda.
    const DWORD vt = modo_iniziale | ENABLE_VIRTUAL_TERMINAL_INPUT;
    const auto pezzi_vt = [](const std::wstring& caratteri, const std::wstring& poi) {
        std::vector<std::vector<INPUT_RECORD>> pezzi;
        for (const wchar_t c : caratteri) {
            pezzi.push_back(caratteri_vt(std::wstring(1, c)));
        }
        const std::vector<INPUT_RECORD> dopo = caratteri_vt(poi);
        pezzi.back().insert(pezzi.back().end(), dopo.begin(), dopo.end());
        return pezzi;
    };
    const auto tra_il_mouse = [](std::vector<std::vector<INPUT_RECORD>> pezzi, std::size_t prima,
                                 std::size_t dopo) {
        for (std::vector<INPUT_RECORD>& pezzo : pezzi) {
            pezzo.insert(pezzo.begin(), prima, mouse_che_si_sposta());
            pezzo.insert(pezzo.begin() + static_cast<std::ptrdiff_t>(prima + 2), dopo,
                         mouse_che_si_sposta());
        }
        return pezzi;
    };
    const std::vector<std::vector<INPUT_RECORD>> freccia = pezzi_vt(L"\x1b[D", L"z");
    casi.push_back(
        {"ingresso VT: freccia a caratteri 30 ms l'uno dall'altro, poi z che resta", [=] {
             return tasto_a_pezzi({vt, freccia, 30, true, L"z"});
         }});
    casi.push_back({"ingresso VT: F5 a caratteri 30 ms l'uno dall'altro, poi z che resta", [=] {
                        return tasto_a_pezzi({vt, pezzi_vt(L"\x1b[15~", L"z"), 30, true, L"z"});
                    }});
    casi.push_back({"ingresso VT: Esc e z 30 ms dopo sono Alt+z", [=] {
                        return tasto_a_pezzi({vt, pezzi_vt(L"\x1bz", L""), 30, true, L""});
                    }});
    casi.push_back({"ingresso VT: freccia a 30 ms, ogni carattere in fondo a un blocco", [=] {
                        return tasto_a_pezzi({vt, tra_il_mouse(freccia, 3, 0), 30, true, L"z"});
                    }});
    casi.push_back({"ingresso VT: freccia a 30 ms, ogni carattere in cima a un blocco", [=] {
                        return tasto_a_pezzi({vt, tra_il_mouse(freccia, 0, 3), 30, true, L"z"});
                    }});
    casi.push_back({"ingresso VT: freccia a 30 ms, ogni carattere in mezzo a un blocco", [=] {
                        return tasto_a_pezzi({vt, tra_il_mouse(freccia, 2, 2), 30, true, L"z"});
                    }});
    casi.push_back({"faccina in due metà 30 ms l'una dall'altra, poi z che resta", [=] {
                        return tasto_a_pezzi({modo_iniziale,
                                              {{pacchetto(true, alta), pacchetto(false, alta)},
                                               {pacchetto(true, bassa), pacchetto(false, bassa),
                                                premuto('Z', L'z'), tasto(false, 'Z', L'z')}},
                                              30,
                                              true,
                                              L"z"});
                    }});
    // Il tasto finisce con il primo evento di un blocco, che è già del seguente.
    casi.push_back({"prima metà, poi z 30 ms dopo: la metà è un tasto da sé, la z resta", [=] {
                        return tasto_a_pezzi({modo_iniziale,
                                              {{pacchetto(true, alta), pacchetto(false, alta)},
                                               {premuto('Z', L'z'), tasto(false, 'Z', L'z')}},
                                              30,
                                              true,
                                              L"z"});
                    }});

    const std::pair<const char*, WORD> senza_tasto[] = {{"il focus", FOCUS_EVENT},
                                                        {"il mouse", MOUSE_EVENT},
                                                        {"la finestra", WINDOW_BUFFER_SIZE_EVENT},
                                                        {"un menu", MENU_EVENT}};
    for (const auto& [nome, tipo] : senza_tasto) {
        casi.push_back({std::string("dopo ") + nome + " l'attesa dorme",
                        [tipo] { return non_gira_a_vuoto(evento_di(tipo)); }});
    }
    casi.push_back({"dopo il rilascio di una lettera l'attesa dorme",
                    [] { return non_gira_a_vuoto(tasto(false, 'A', L'a')); }});
    casi.push_back({"dopo uno Shift l'attesa dorme",
                    [] { return non_gira_a_vuoto(premuto(VK_SHIFT, 0, SHIFT_PRESSED)); }});
}

int esegui_casi() {
    if (!apri_la_console()) {
        return 1;
    }
    SetConsoleCtrlHandler(conta_eventi, TRUE);
    const DWORD modo_iniziale = modo();
    const DWORD vt = modo_iniziale | ENABLE_VIRTUAL_TERMINAL_INPUT;

    std::vector<caso> casi = {
        {"senza console finisce subito", senza_console},
        {"nessun evento: resta in attesa", nessun_evento},
        {"rilascio di una lettera non conta",
         [] { return non_contano({tasto(false, 'A', L'a')}); }},
        {"Shift sinistro non conta", non_conta_il_tasto<VK_SHIFT, SHIFT_PRESSED>},
        {"Shift destro non conta", non_conta_il_tasto<VK_RSHIFT, SHIFT_PRESSED>},
        {"Ctrl sinistro non conta", non_conta_il_tasto<VK_CONTROL, LEFT_CTRL_PRESSED>},
        {"Ctrl destro non conta",
         non_conta_il_tasto<VK_CONTROL, RIGHT_CTRL_PRESSED | ENHANCED_KEY>},
        {"Alt sinistro non conta", non_conta_il_tasto<VK_MENU, LEFT_ALT_PRESSED>},
        {"Alt destro non conta", non_conta_il_tasto<VK_MENU, RIGHT_ALT_PRESSED | ENHANCED_KEY>},
        {"Shift, Ctrl, Alt con i codici di lato non contano",
         [] {
             return non_contano({premuto(VK_LSHIFT, 0), premuto(VK_RSHIFT, 0),
                                 premuto(VK_LCONTROL, 0), premuto(VK_RCONTROL, 0),
                                 premuto(VK_LMENU, 0), premuto(VK_RMENU, 0)});
         }},
        {"Bloc Maiusc non conta", non_conta_il_tasto<VK_CAPITAL, CAPSLOCK_ON>},
        {"Bloc Num non conta", non_conta_il_tasto<VK_NUMLOCK, NUMLOCK_ON | ENHANCED_KEY>},
        {"Bloc Scorr non conta", non_conta_il_tasto<VK_SCROLL, SCROLLLOCK_ON>},
        {"focus non conta", non_conta_l_evento<FOCUS_EVENT>},
        {"mouse non conta", non_conta_l_evento<MOUSE_EVENT>},
        {"dimensioni della finestra non contano", non_conta_l_evento<WINDOW_BUFFER_SIZE_EVENT>},
        {"menu non conta", non_conta_l_evento<MENU_EVENT>},
        {"un carattere la fa finire, con il modo di prima", un_carattere},
        {"Ctrl+C è un tasto", [] { return tasto_qualunque(premuto('C', 3, LEFT_CTRL_PRESSED)); }},
        {"freccia a sinistra", [] { return tasto_qualunque(premuto(VK_LEFT, 0, ENHANCED_KEY)); }},
        {"ciò che segue il tasto resta in coda", resta_cio_che_segue},
        {"CTRL_C_EVENT rende il modo e chiude", [] { return evento_di_controllo(CTRL_C_EVENT); }},
        {"CTRL_BREAK_EVENT rende il modo e chiude",
         [] { return evento_di_controllo(CTRL_BREAK_EVENT); }},
        {"Ctrl+C mentre legge gli articoli chiude", ctrl_c_mentre_legge_gli_articoli},
        {"la console sparisce", console_che_sparisce},
        {"ingresso VT: freccia a sinistra intera", [] { return ingresso_vt(L"\x1b[D", L""); }},
        {"ingresso VT: freccia, poi una lettera che resta",
         [] { return ingresso_vt(L"\x1b[D", L"z"); }},
        {"ingresso VT: F5, poi una freccia che resta",
         [] { return ingresso_vt(L"\x1b[15~", L"\x1b[A"); }},
        {"ingresso VT: una lettera", [] { return ingresso_vt(L"q", L"z"); }},
        {"codice Alt con Bloc Num: Alt+126 è ~",
         [] {
             return un_carattere_in_piu_eventi(
                 codice_alt({VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD6}, L'~', NUMLOCK_ON), 2, false);
         }},
        {"codice Alt senza Bloc Num: Alt+96 è `",
         [] {
             return un_carattere_in_piu_eventi(codice_alt({VK_PRIOR, VK_RIGHT}, L'`', 0), 2, false);
         }},
        {"codice Alt con l'ingresso VT",
         [] {
             return un_carattere_in_piu_eventi(
                 codice_alt({VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD6}, L'~', NUMLOCK_ON), 2, true);
         }},
        {"codice Alt che non dà nulla, poi z",
         [] {
             return un_carattere_in_piu_eventi(codice_alt({VK_NUMPAD0}, 0, NUMLOCK_ON), 1, false,
                                               false);
         }},
        {"euro incollato",
         [] { return un_carattere_in_piu_eventi(incollato(L"\u20ac"), 2, false); }},
        {"faccina incollata",
         [] {
             return un_carattere_in_piu_eventi(incollato({alta, bassa}), 2, false);
         }},
        {"faccina VK_PACKET, prima le pressioni",
         [] {
             return un_carattere_in_piu_eventi({pacchetto(true, alta), pacchetto(true, bassa),
                                                pacchetto(false, alta), pacchetto(false, bassa)},
                                               4, false);
         }},
        {"faccina VK_PACKET, pressione e rilascio",
         [] {
             return un_carattere_in_piu_eventi({pacchetto(true, alta), pacchetto(false, alta),
                                                pacchetto(true, bassa), pacchetto(false, bassa)},
                                               3, false);
         }},
        {"prima metà sola, poi z",
         [] {
             return un_carattere_in_piu_eventi({pacchetto(true, alta), pacchetto(false, alta)}, 2,
                                               false);
         }},
        {"seconda metà sola, poi z",
         [] {
             return un_carattere_in_piu_eventi({pacchetto(true, bassa), pacchetto(false, bassa)}, 3,
                                               false);
         }},
        {"ingresso VT: Ctrl+Spazio come NUL ricavato dalla console",
         [] { return un_carattere_in_piu_eventi({premuto(0, 0)}, 2, true); }},
        {"ingresso VT: Ctrl+Spazio senza carattere",
         [] {
             return un_carattere_in_piu_eventi({premuto(VK_SPACE, 0, LEFT_CTRL_PRESSED)}, 2, true);
         }},
        {"ingresso VT: Ctrl+Alt+Spazio, ESC e NUL, un tasto solo",
         [] {
             return un_carattere_in_piu_eventi({premuto(0, L'\x1b'), premuto(0, 0)}, 2, true);
         }},
        {"NUL da una pseudo-console", nul_da_pseudo_console},
        {"10000 eventi di focus, poi x: resta il rilascio della x", coda_lunga},
        {"ingresso VT: Esc, mouse ogni 20 ms per 500 ms, poi z che resta",
         [] {
             return tasto_nel_tempo({true, esc_vt, mouse_che_si_sposta(), 20, 500, z_vt, L"z"});
         }},
        {"ingresso VT: Esc, finestra ridimensionata ogni 20 ms, poi z che resta",
         [] {
             return tasto_nel_tempo(
                 {true, esc_vt, evento_di(WINDOW_BUFFER_SIZE_EVENT), 20, 500, z_vt, L"z"});
         }},
        {"ingresso VT: Esc, focus ogni 20 ms, poi z che resta",
         [] {
             return tasto_nel_tempo({true, esc_vt, evento_di(FOCUS_EVENT), 20, 500, z_vt, L"z"});
         }},
        {"ingresso VT: Esc, Shift ripetuto ogni 20 ms, poi z che resta",
         [] {
             return tasto_nel_tempo(
                 {true, esc_vt, premuto(VK_SHIFT, 0, SHIFT_PRESSED), 20, 500, z_vt, L"z"});
         }},
        {"prima metà sola, mouse per 500 ms, poi la seconda che resta",
         [] {
             return tasto_nel_tempo({false,
                                     {pacchetto(true, alta), pacchetto(false, alta)},
                                     mouse_che_si_sposta(),
                                     20,
                                     500,
                                     {pacchetto(true, bassa), pacchetto(false, bassa)},
                                     std::wstring(1, bassa)});
         }},
        {"ingresso VT: Esc, mouse per 30 ms, poi z: Alt+z, non resta nulla",
         [vt] {
             const std::vector<INPUT_RECORD> mouse{mouse_che_si_sposta()};
             return tasto_a_pezzi({vt, {esc_vt, mouse, mouse, mouse, z_vt}, 10, true, L""});
         }},
        {"ingresso VT: Esc da solo finisce l'attesa",
         [] {
             return tasto_nel_tempo({true, esc_vt, std::nullopt, 100, 100, {}, L""});
         }},
        {"ingresso VT: Esc, poi z 100 ms dopo che resta",
         [] {
             return tasto_nel_tempo({true, esc_vt, std::nullopt, 100, 100, z_vt, L"z"});
         }},
        {"prima metà sola e poi nulla finisce l'attesa",
         [] {
             return tasto_nel_tempo({false,
                                     {pacchetto(true, alta), pacchetto(false, alta)},
                                     std::nullopt,
                                     100,
                                     100,
                                     {},
                                     L""});
         }},
        {"ingresso VT: prima metà sola, poi z",
         [] {
             return un_carattere_in_piu_eventi({pacchetto(true, alta), pacchetto(false, alta)}, 2,
                                               true);
         }},
        // Il programma fermo oltre i 50 ms nei punti di un tasto che contano.
        {"fermo dopo la prima metà, il resto arrivato intanto: un tasto",
         [] {
             return tasto_trattenuto(
                 {false, {pacchetto(true, alta)}, dopo_la_prima_meta(0), {}, L"z"});
         }},
        {"fermo dopo la prima metà, un blocco di focus e il resto arrivati intanto: un tasto",
         [] {
             return tasto_trattenuto(
                 {false, {pacchetto(true, alta)}, dopo_la_prima_meta(eventi_per_blocco), {}, L"z"});
         }},
        {"fermo prima della prima lettura, il tasto arrivato intanto: un tasto",
         [] {
             return tasto_trattenuto({false, {}, faccina_poi_z(), {}, L"z"});
         }},
        {"fermo nell'attesa, poi un tasto cominciato dopo la pausa",
         [] {
             return tasto_trattenuto({false, {}, {}, faccina_poi_z(), L"z"});
         }},
        {"fermo dopo la prima metà, senza il resto: l'attesa finisce",
         [] {
             return tasto_trattenuto({false, {pacchetto(true, alta)}, {}, {}, L""});
         }},
        {"ingresso VT: fermo dopo Esc, z arrivata intanto: Alt+z",
         [] {
             return tasto_trattenuto({true, esc_vt, z_vt, {}, L""});
         }},
        {"ingresso VT: fermo dopo Esc da solo: l'attesa finisce",
         [] {
             return tasto_trattenuto({true, esc_vt, {}, {}, L""});
         }},
    };

    aggiungi_i_casi_generati(casi, modo_iniziale);

    int falliti = 0;
    int saltati = 0;
    for (const caso& c : casi) {
        libera_letture_in_sospeso();
        SetConsoleMode(ingresso_console, modo_iniziale);
        const esito e = c.prova();
        if (!e.problemi.empty()) {
            ++falliti;
            std::printf("NO    %s:", c.nome.c_str());
            for (const std::string& problema : e.problemi) {
                std::printf(" %s;", problema.c_str());
            }
            std::printf("\n");
        } else if (!e.salto.empty()) {
            ++saltati;
            std::printf("salto %s: %s\n", c.nome.c_str(), e.salto.c_str());
        } else {
            std::printf("ok    %s\n", c.nome.c_str());
        }
        std::fflush(stdout);
    }
    const int casi_in_tutto = static_cast<int>(casi.size());
    std::printf("console: %d passed, %d failed, %d skipped\n", casi_in_tutto - falliti - saltati,
                falliti, saltati);
    SetConsoleMode(ingresso_console, modo_iniziale);
    CloseHandle(ingresso_console);
    return falliti;
}

std::wstring percorso_del_pilota() {
    std::wstring percorso(MAX_PATH, L'\0');
    percorso.resize(GetModuleFileNameW(nullptr, percorso.data(), MAX_PATH));
    return percorso;
}

// Porta a `uscita` una riga in UTF-8: su una console come testo (WriteFile userebbe la code page
// della console), altrove, pipe o file, byte per byte.
void scrivi_riga(HANDLE uscita, const std::string& riga) {
    DWORD modo_console = 0;
    DWORD scritti = 0;
    if (GetConsoleMode(uscita, &modo_console)) {
        const int quanti =
            MultiByteToWideChar(CP_UTF8, 0, riga.data(), static_cast<int>(riga.size()), nullptr, 0);
        std::wstring testo(static_cast<std::size_t>(quanti), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, riga.data(), static_cast<int>(riga.size()), testo.data(),
                            quanti);
        WriteConsoleW(uscita, testo.data(), static_cast<DWORD>(testo.size()), &scritti, nullptr);
        return;
    }
    WriteFile(uscita, riga.data(), static_cast<DWORD>(riga.size()), &scritti, nullptr);
}

// Ciò che il pilota riavviato scrive arriva da una pipe e va, riga per riga, a chi ha lanciato
// il pilota: un terminale, una console, una pipe o un file. Sulla console nuova nessuno lo
// vedrebbe.
DWORD WINAPI inoltra(void* pipe) {
    const HANDLE uscita = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string in_sospeso;
    char pezzo[4096];
    DWORD letti = 0;
    while (ReadFile(static_cast<HANDLE>(pipe), pezzo, sizeof pezzo, &letti, nullptr) && letti > 0) {
        in_sospeso.append(pezzo, letti);
        for (std::size_t fine = in_sospeso.find('\n'); fine != std::string::npos;
             fine = in_sospeso.find('\n')) {
            scrivi_riga(uscita, in_sospeso.substr(0, fine + 1));
            in_sospeso.erase(0, fine + 1);
        }
    }
    if (!in_sospeso.empty()) {
        scrivi_riga(uscita, in_sospeso);
    }
    return 0;
}

// Il pilota riavviato su una console nuova e senza finestra; le sue righe tornano da una pipe.
int riavvia_sulla_console() {
    const std::wstring se_stesso = percorso_del_pilota();
    std::wstring riga = L"\"" + se_stesso + L"\" " + opzione_figlio;
    if (eventi_da_misurare >= 0) {
        riga += std::wstring(L" ") + opzione_misura + L" " + std::to_wstring(eventi_da_misurare);
    }
    riga += L" \"" + programma + L"\"";
    SECURITY_ATTRIBUTES ereditabile{sizeof ereditabile, nullptr, TRUE};
    HANDLE lettura = nullptr;
    HANDLE scrittura = nullptr;
    if (!CreatePipe(&lettura, &scrittura, &ereditabile, 0)) {
        std::printf("NO   il pilota non crea la pipe delle sue righe (errore %lu)\n",
                    GetLastError());
        return 1;
    }
    const handle da_leggere{lettura};
    handle da_scrivere{scrittura};
    SetHandleInformation(lettura, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW avvio{};
    avvio.cb = sizeof avvio;
    avvio.dwFlags = STARTF_USESTDHANDLES;
    avvio.hStdInput = nullptr;
    avvio.hStdOutput = scrittura;
    avvio.hStdError = scrittura;
    PROCESS_INFORMATION processo{};
    if (!CreateProcessW(se_stesso.c_str(), riga.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &avvio, &processo)) {
        std::printf("NO   il pilota non si riavvia (errore %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(processo.hThread);
    const handle figlio{processo.hProcess};
    // Resta solo l'estremo del figlio: quando finisce, chi legge vede la fine.
    da_scrivere.chiudi();
    const handle inoltro{CreateThread(nullptr, 0, inoltra, lettura, 0, nullptr)};
    // Tanti casi, ognuno con i suoi limiti: qui solo un tetto contro un pilota appeso.
    if (WaitForSingleObject(figlio.get(), 30 * 60 * 1000) != WAIT_OBJECT_0) {
        TerminateProcess(figlio.get(), 1);
        WaitForSingleObject(inoltro.get(), limite_ms);
        std::printf("NO   il pilota non finisce\n");
        return 1;
    }
    // Un magazzino.exe ancora vivo terrebbe aperta la pipe: l'inoltro ha il suo limite.
    if (WaitForSingleObject(inoltro.get(), limite_ms) != WAIT_OBJECT_0) {
        CancelSynchronousIo(inoltro.get());
        WaitForSingleObject(inoltro.get(), limite_ms);
    }
    DWORD stato = 1;
    GetExitCodeProcess(figlio.get(), &stato);
    return static_cast<int>(stato);
}

std::wstring accanto_al_pilota(const wchar_t* nome) {
    const std::wstring percorso = percorso_del_pilota();
    return percorso.substr(0, percorso.find_last_of(L"\\/") + 1) + nome;
}

// Il file del dialogo, tolto alla fine.
class file_temporaneo {
public:
    file_temporaneo() {
        std::wstring cartella(MAX_PATH, L'\0');
        cartella.resize(GetTempPathW(MAX_PATH, cartella.data()));
        file_ingresso =
            cartella + L"magazzino-pilota-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        const handle file{CreateFileW(file_ingresso.c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        DWORD scritti = 0;
        WriteFile(file.get(), ingresso_consueto.data(),
                  static_cast<DWORD>(ingresso_consueto.size()), &scritti, nullptr);
    }
    ~file_temporaneo() { DeleteFileW(file_ingresso.c_str()); }
    file_temporaneo(const file_temporaneo&) = delete;
    file_temporaneo& operator=(const file_temporaneo&) = delete;
    file_temporaneo(file_temporaneo&&) = delete;
    file_temporaneo& operator=(file_temporaneo&&) = delete;
};

}  // namespace

int main() {
    int quanti = 0;
    wchar_t** argomenti = CommandLineToArgvW(GetCommandLineW(), &quanti);
    const bool figlio = quanti >= 2 && std::wstring(argomenti[1]) == opzione_figlio;
    int primo_libero = figlio ? 2 : 1;
    if (quanti > primo_libero + 1 && std::wstring(argomenti[primo_libero]) == opzione_misura) {
        eventi_da_misurare = std::max(0, _wtoi(argomenti[primo_libero + 1]));
        primo_libero += 2;
    }
    programma =
        quanti > primo_libero ? argomenti[primo_libero] : accanto_al_pilota(L"magazzino.exe");
    LocalFree(argomenti);
    if (!figlio) {
        return riavvia_sulla_console();
    }
    const file_temporaneo dialogo;
    return eventi_da_misurare >= 0 ? misura_la_coda(eventi_da_misurare) : esegui_casi();
}

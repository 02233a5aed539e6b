// SPDX-License-Identifier: MIT
// Caricato con LD_PRELOAD nel programma in prova: ogni istante dell'attesa, dato a comando. Conta
// le chiamate che il programma fa alla libreria C, da quella che apre /dev/tty in poi, e scrive
// il nome di ciascuna, una per riga, nel file che dice MAGAZZINO_ISTANTI_REGISTRO. All'N-esima,
// se MAGAZZINO_ISTANTE lo chiede con "N:azione", fa una cosa sola:
//   SIGxxx:prima, SIGxxx:dopo   manda quel segnale al processo, appena prima o appena dopo;
//   EINTR, EIO                  la chiamata non si fa, e fallisce con quell'errore;
//   EOF                         read() non si fa e risponde 0, come un terminale chiuso;
//   forza:CAMPO                 tcsetattr() di un modo grezzo (senza ICANON o senza ECHO) lo
//                               applica con quel flag acceso (BRKINT, ICRNL... ICANON, ECHO),
//                               VMIN 0 o VTIME 1: un terminale che non accetta tutto il modo;
//                               VEOF 1: uno che cambia un campo che il modo grezzo non tocca;
//   orologio:J                  l'orologio monotono del programma salta avanti di J ms tra le due
//                               letture che seguono (la prima dà l'ora vera, la seconda la
//                               stessa più J), e resta poi J ms avanti.
// Se MAGAZZINO_ISTANTI_ATTESE dice un file, ogni poll() e select() vi scrive il suo numero e per
// quanti millisecondi aspetta (-1: senza limite), «137 50»; se MAGAZZINO_ISTANTI_MODI dice un
// file, ogni tcsetattr() riuscito vi scrive che modo ha messo: «canonico» o «grezzo», e «da
// fuori» se il terminale serviva un altro gruppo.
//   gruppo:0, gruppo:altro      tcgetpgrp() risponde 0 (nessun gruppo) o un gruppo non suo;
//   gruppo:1                    il gruppo 1, che ha una shell con PID 1 (in un container);
//   passa                       il terminale passa davvero al gruppo del genitore (come fa una
//                               shell), appena prima; nel registro una riga «passa»;
//   nulla                       niente: segna solo la chiamata, da cui conta l'azione dopo;
//   passo:SIGxxx:P:fine         (su x86) dal ritorno della chiamata il programma va avanti
//                               un'istruzione alla volta (il flag TF), fino all'entrata della
//                               prima chiamata `fine`: alla P-esima istruzione del suo codice
//                               quel segnale, e nel registro «al passo». Con P 0 le conta e
//                               ne scrive il numero, «passi T».
// "N@nome:azione" la fa alla prima chiamata con quel nome dalla N-esima in poi: dove il numero di
// giri di un ciclo dipende dal tempo, la chiamata resta quella.
// Un'azione che finisce con «:sempre» si ripete a ogni chiamata con lo stesso nome, da lì in poi:
// "40:EIO:sempre" è un terminale che non risponde più.
// Dopo un «;», "chiamata:azione" fa poi una seconda cosa, alla prima chiamata con quel nome
// dopo l'N-esima: "12:SIGCONT:prima;tcsetattr:passa" è una ripresa, e il terminale che passa a
// un altro appena prima che il modo si rimetta. Dopo un altro «;», una terza, alla prima
// chiamata con il suo nome dopo quella della seconda.
// Senza allocazioni e con le sole chiamate di sistema: molte di queste arrivano da un gestore.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <termios.h>
#include <ucontext.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#define MAGAZZINO_PASSO_A_PASSO 1
#endif

namespace {

enum class tipo {
    nessuno,
    segnale_prima,
    segnale_dopo,
    errore,
    gruppo_zero,
    gruppo_uno,
    gruppo_altro,
    fine_file,
    forza,
    orologio,
    passa,
    passo,
    nulla
};

struct istante {
    int numero = 0;
    tipo cosa = tipo::nessuno;
    int valore = 0;  // il segnale o l'errore
    long passi = 0;  // per passo: a quale istruzione
    bool sempre = false;
};

istante chiesto{};
constexpr int cose_dopo = 2;
istante poi[cose_dopo]{};        // la seconda e la terza cosa; numero -1 quando è la sua volta
char nome_poi[cose_dopo][16]{};  // la chiamata che la fa
char fine_passi[16] = {};        // la chiamata che chiude il passo a passo
istante ripetuta{};              // un'azione «:sempre», da quando è stata fatta
char nome_ripetuta[16] = {};
char nome_chiesto[16] = {};  // con "N@nome:", la prima chiamata con quel nome dalla N-esima
int registro = -1;
std::atomic<bool> contando{false};
std::atomic<int> chiamate{0};

struct nome_segnale {
    const char* nome;
    int numero;
};
constexpr nome_segnale segnali[] = {
    {"SIGCONT", SIGCONT},   {"SIGTSTP", SIGTSTP}, {"SIGTTIN", SIGTTIN}, {"SIGTTOU", SIGTTOU},
    {"SIGSTOP", SIGSTOP},   {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
    {"SIGWINCH", SIGWINCH}, {"SIGCHLD", SIGCHLD}, {"SIGQUIT", SIGQUIT},
};

// I campi che forza: sa accendere, e il loro numero (un indice in questa tabella).
struct campo_forzato {
    const char* nome;
    tcflag_t ingresso;
    tcflag_t locale;
};
constexpr campo_forzato campi_forzati[] = {
    {"BRKINT", BRKINT, 0}, {"ICRNL", ICRNL, 0},   {"INLCR", INLCR, 0},   {"IGNCR", IGNCR, 0},
    {"INPCK", INPCK, 0},   {"PARMRK", PARMRK, 0}, {"ISTRIP", ISTRIP, 0}, {"IXON", IXON, 0},
    {"IXOFF", IXOFF, 0},   {"ECHO", 0, ECHO},     {"ICANON", 0, ICANON}, {"IEXTEN", 0, IEXTEN},
    {"ISIG", 0, ISIG},     {"VMIN", 0, 0},        {"VTIME", 0, 0},       {"VEOF", 0, 0},
};

int campo_da_forzare(const char* nome) {
    for (int i = 0; i < static_cast<int>(std::size(campi_forzati)); ++i) {
        if (std::strcmp(nome, campi_forzati[i].nome) == 0) {
            return i;
        }
    }
    return -1;
}

istante leggi_azione(const char* testo, int numero) {
    istante fuori{};
    fuori.numero = numero;
    char azione[48] = {};
    std::strncpy(azione, testo, sizeof azione - 1);
    if (char* coda = std::strstr(azione, ":sempre"); coda != nullptr && coda[7] == '\0') {
        *coda = '\0';
        fuori.sempre = true;
    }
    if (std::strcmp(azione, "EOF") == 0) {
        fuori.cosa = tipo::fine_file;
        return fuori;
    }
    if (std::strncmp(azione, "forza:", 6) == 0) {
        fuori.cosa = tipo::forza;
        fuori.valore = campo_da_forzare(azione + 6);
        return fuori;
    }
    if (std::strncmp(azione, "orologio:", 9) == 0) {
        fuori.cosa = tipo::orologio;
        fuori.passi = std::strtol(azione + 9, nullptr, 10);
        return fuori;
    }
    if (std::strcmp(azione, "passa") == 0) {
        fuori.cosa = tipo::passa;
        return fuori;
    }
    if (std::strcmp(azione, "nulla") == 0) {
        fuori.cosa = tipo::nulla;
        return fuori;
    }
    if (std::strcmp(azione, "EINTR") == 0 || std::strcmp(azione, "EIO") == 0) {
        fuori.cosa = tipo::errore;
        fuori.valore = std::strcmp(azione, "EINTR") == 0 ? EINTR : EIO;
        return fuori;
    }
    if (std::strcmp(azione, "gruppo:0") == 0 || std::strcmp(azione, "gruppo:1") == 0 ||
        std::strcmp(azione, "gruppo:altro") == 0) {
        fuori.cosa = azione[7] == '0'   ? tipo::gruppo_zero
                     : azione[7] == '1' ? tipo::gruppo_uno
                                        : tipo::gruppo_altro;
        return fuori;
    }
    const bool passo = std::strncmp(azione, "passo:", 6) == 0;
    const char* segnale = passo ? azione + 6 : azione;
    for (const nome_segnale& s : segnali) {
        const std::size_t n = std::strlen(s.nome);
        if (std::strncmp(segnale, s.nome, n) == 0 && segnale[n] == ':') {
            fuori.valore = s.numero;
            if (passo) {
                char* resto = nullptr;
                fuori.cosa = tipo::passo;
                fuori.passi = std::strtol(segnale + n + 1, &resto, 10);
                if (*resto == ':') {
                    std::strncpy(fine_passi, resto + 1, sizeof fine_passi - 1);
                }
            } else {
                fuori.cosa = std::strcmp(segnale + n + 1, "dopo") == 0 ? tipo::segnale_dopo
                                                                       : tipo::segnale_prima;
            }
            return fuori;
        }
    }
    return {};
}

istante leggi_istante(const char* testo) {
    char* resto = nullptr;
    const int numero = static_cast<int>(std::strtol(testo, &resto, 10));
    if (resto != nullptr && *resto == '@') {
        char* nome = resto + 1;
        resto = std::strchr(nome, ':');
        if (resto != nullptr) {
            const auto lunghezza =
                std::min(static_cast<std::size_t>(resto - nome), sizeof nome_chiesto - 1);
            std::memcpy(nome_chiesto, nome, lunghezza);
        }
    }
    if (resto == nullptr || *resto != ':') {
        return {};
    }
    char azione[96] = {};
    std::strncpy(azione, resto + 1, sizeof azione - 1);
    char* seguente = std::strchr(azione, ';');
    if (seguente != nullptr) {
        *seguente++ = '\0';
    }
    for (int k = 0; k < cose_dopo && seguente != nullptr; ++k) {
        char* questa = seguente;
        seguente = std::strchr(questa, ';');
        if (seguente != nullptr) {
            *seguente++ = '\0';
        }
        if (char* due_punti = std::strchr(questa, ':')) {
            *due_punti = '\0';
            std::strncpy(nome_poi[k], questa, sizeof nome_poi[k] - 1);
            poi[k] = leggi_azione(due_punti + 1, 0);
        }
    }
    return leggi_azione(azione, numero);
}

// Le funzioni vere, risolte al caricamento: dlsym() non si chiama da un gestore.
template <typename funzione>
funzione vera(const char* nome) {
    void* indirizzo = ::dlsym(RTLD_NEXT, nome);
    funzione f = nullptr;
    static_assert(sizeof f == sizeof indirizzo);
    std::memcpy(&f, &indirizzo, sizeof f);  // da oggetto a funzione, senza un cast che ISO vieta
    return f;
}
using tipo_open = int (*)(const char*, int, ...);
using tipo_read = ssize_t (*)(int, void*, size_t);
using tipo_close = int (*)(int);
using tipo_poll = int (*)(pollfd*, nfds_t, int);
using tipo_select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
using tipo_tcgetattr = int (*)(int, termios*);
using tipo_tcsetattr = int (*)(int, int, const termios*);
using tipo_tcgetpgrp = pid_t (*)(int);
using tipo_ioctl = int (*)(int, unsigned long, ...);
using tipo_sigprocmask = int (*)(int, const sigset_t*, sigset_t*);
using tipo_sigpending = int (*)(sigset_t*);
using tipo_sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
using tipo_kill = int (*)(pid_t, int);
using tipo_signalfd = int (*)(int, const sigset_t*, int);
using tipo_pipe = int (*)(int*);
using tipo_fcntl = int (*)(int, int, ...);
using tipo_clock_gettime = int (*)(clockid_t, timespec*);

tipo_open vero_open;
tipo_read vero_read;
tipo_close vero_close;
tipo_poll vero_poll;
tipo_select vero_select;
tipo_tcgetattr vero_tcgetattr;
tipo_tcsetattr vero_tcsetattr;
tipo_tcgetpgrp vero_tcgetpgrp;
tipo_ioctl vero_ioctl;
tipo_sigprocmask vero_sigprocmask;
tipo_sigpending vero_sigpending;
tipo_sigaction vero_sigaction;
tipo_kill vero_kill;
tipo_signalfd vero_signalfd;
tipo_pipe vero_pipe;
tipo_fcntl vero_fcntl;
tipo_clock_gettime vero_clock_gettime;

// Il salto dell'orologio: armato, poi la prima lettura segnata, poi tutte spostate.
enum class fase_orologio { fermo, armato, segnato, spostato };
std::atomic<fase_orologio> orologio{fase_orologio::fermo};
long long salto_ns = 0;
timespec segnata{};
int attese = -1;  // il file delle attese di poll() e select()
int modi = -1;    // il file dei modi messi da tcsetattr()

timespec piu(timespec t, long long ns) {
    const long long tutto = t.tv_nsec + ns;
    t.tv_sec += static_cast<time_t>(tutto / 1000000000LL);
    t.tv_nsec = static_cast<long>(tutto % 1000000000LL);
    return t;
}

void annota(const char* riga);

// Il passo a passo: il processore ferma il programma dopo ogni istruzione con SIGTRAP, e il
// gestore conta quelle del codice del programma, non della libreria C né dello shim: solo lì un
// segnale trova il programma in uno stato suo.
enum class fase_passi { ferma, in_corso, finita, chiusa };
std::atomic<fase_passi> fase{fase_passi::ferma};
int segnale_al_passo = 0;
long passo_chiesto = 0;
long passi_contati = 0;
struct sigaction trap_di_prima {};
struct pezzo_di_codice {
    std::uintptr_t inizio;
    std::uintptr_t fine;
};
pezzo_di_codice codice[8] = {};
int pezzi = 0;

// I segmenti eseguibili del programma: il primo oggetto che dl_iterate_phdr() dà.
void trova_il_codice() {
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            for (int i = 0; i < info->dlpi_phnum && pezzi < 8; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                if (p.p_type == PT_LOAD && (p.p_flags & PF_X) != 0) {
                    const std::uintptr_t inizio = info->dlpi_addr + p.p_vaddr;
                    codice[pezzi++] = {inizio, inizio + p.p_memsz};
                }
            }
            return 1;
        },
        nullptr);
}

bool nel_programma(std::uintptr_t indirizzo) {
    for (int i = 0; i < pezzi; ++i) {
        if (indirizzo >= codice[i].inizio && indirizzo < codice[i].fine) {
            return true;
        }
    }
    return false;
}

#if defined(MAGAZZINO_PASSO_A_PASSO)
constexpr unsigned long flag_tf = 0x100;

void al_passo(int, siginfo_t*, void* contesto) {
    const int errno_di_prima = errno;
    auto* uc = static_cast<ucontext_t*>(contesto);
    greg_t& flag = uc->uc_mcontext.gregs[REG_EFL];
#if defined(__x86_64__)
    const auto indirizzo = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#else
    const auto indirizzo = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#endif
    if (fase.load() != fase_passi::in_corso) {
        flag = static_cast<greg_t>(static_cast<unsigned long>(flag) & ~flag_tf);
    } else if (nel_programma(indirizzo) && ++passi_contati == passo_chiesto) {
        annota("al passo\n");
        vero_kill(::getpid(), segnale_al_passo);
        flag = static_cast<greg_t>(static_cast<unsigned long>(flag) & ~flag_tf);
        fase.store(fase_passi::finita);
    }
    errno = errno_di_prima;
}

// Il flag si cambia sulla pila; su x86-64 oltre i 128 byte sotto %rsp che il compilatore può
// usare senza spostarlo.
void imposta_tf(bool acceso) {
#if defined(__x86_64__)
    if (acceso) {
        asm volatile(
            "lea -128(%%rsp), %%rsp\n\tpushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\t"
            "lea 128(%%rsp), %%rsp" ::
                : "cc", "memory");
    } else {
        asm volatile(
            "lea -128(%%rsp), %%rsp\n\tpushfq\n\tandq $-257, (%%rsp)\n\tpopfq\n\t"
            "lea 128(%%rsp), %%rsp" ::
                : "cc", "memory");
    }
#else
    if (acceso) {
        asm volatile("pushfl\n\torl $0x100, (%%esp)\n\tpopfl" ::: "cc", "memory");
    } else {
        asm volatile("pushfl\n\tandl $-257, (%%esp)\n\tpopfl" ::: "cc", "memory");
    }
#endif
}

void comincia_i_passi(int segnale, long passo) {
    segnale_al_passo = segnale;
    passo_chiesto = passo;
    struct sigaction trap {};
    trap.sa_sigaction = al_passo;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (vero_sigaction(SIGTRAP, &trap, &trap_di_prima) != 0) {
        return;
    }
    fase.store(fase_passi::in_corso);
    imposta_tf(true);
}

// All'entrata di ogni chiamata: quella chiesta chiude i passi.
void chiudi_i_passi_a(const char* nome) {
    const fase_passi ora = fase.load();
    if ((ora != fase_passi::in_corso && ora != fase_passi::finita) ||
        std::strcmp(nome, fine_passi) != 0) {
        return;
    }
    imposta_tf(false);
    fase.store(fase_passi::chiusa);
    vero_sigaction(SIGTRAP, &trap_di_prima, nullptr);
    if (passo_chiesto == 0) {
        char riga[32] = "passi ";
        char cifre[20];
        int n = 0;
        for (long resto = passi_contati; n == 0 || resto > 0; resto /= 10) {
            cifre[n++] = static_cast<char>('0' + resto % 10);
        }
        std::size_t i = 6;
        while (n > 0) {
            riga[i++] = cifre[--n];
        }
        riga[i++] = '\n';
        riga[i] = '\0';
        annota(riga);
    }
}
#else
void comincia_i_passi(int, long) {}
void chiudi_i_passi_a(const char*) {}
#endif

__attribute__((constructor)) void carica() {
    vero_open = vera<tipo_open>("open");
    vero_read = vera<tipo_read>("read");
    vero_close = vera<tipo_close>("close");
    vero_poll = vera<tipo_poll>("poll");
    vero_select = vera<tipo_select>("select");
    vero_tcgetattr = vera<tipo_tcgetattr>("tcgetattr");
    vero_tcsetattr = vera<tipo_tcsetattr>("tcsetattr");
    vero_tcgetpgrp = vera<tipo_tcgetpgrp>("tcgetpgrp");
    vero_ioctl = vera<tipo_ioctl>("ioctl");
    vero_sigprocmask = vera<tipo_sigprocmask>("sigprocmask");
    vero_sigpending = vera<tipo_sigpending>("sigpending");
    vero_sigaction = vera<tipo_sigaction>("sigaction");
    vero_kill = vera<tipo_kill>("kill");
    vero_signalfd = vera<tipo_signalfd>("signalfd");
    vero_pipe = vera<tipo_pipe>("pipe");
    vero_fcntl = vera<tipo_fcntl>("fcntl");
    vero_clock_gettime = vera<tipo_clock_gettime>("clock_gettime");
    if (const char* file = std::getenv("MAGAZZINO_ISTANTI_ATTESE")) {
        attese = static_cast<int>(
            ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    }
    if (const char* file = std::getenv("MAGAZZINO_ISTANTI_MODI")) {
        modi = static_cast<int>(
            ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    }
    trova_il_codice();
    if (const char* testo = std::getenv("MAGAZZINO_ISTANTE")) {
        chiesto = leggi_istante(testo);
    }
    if (const char* file = std::getenv("MAGAZZINO_ISTANTI_REGISTRO")) {
        registro = static_cast<int>(
            ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    }
}

void annota(const char* riga) {
    if (registro >= 0) {
        ::syscall(SYS_write, registro, riga, std::strlen(riga));
    }
}

// Il terminale al gruppo del genitore, con le chiamate di sistema: il programma non le conta.
void passa_il_terminale() {
    const long fd = ::syscall(SYS_openat, AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const pid_t gruppo = static_cast<pid_t>(::syscall(SYS_getpgid, ::syscall(SYS_getppid)));
    if (::syscall(SYS_ioctl, fd, TIOCSPGRP, &gruppo) == 0) {
        annota("passa\n");
    }
    ::syscall(SYS_close, fd);
}

// Ciò che l'istante chiede a questa chiamata.
struct per_la_chiamata {
    bool salta = false;  // non farla: rispondere `errore`, o il gruppo
    int errore = 0;
    int segnale_dopo = 0;
    tipo cosa = tipo::nessuno;
    int segnale_al_passo = 0;
    long passo = 0;
    int numero = 0;
    int campo = -1;  // per forza: quale
};

per_la_chiamata entra(const char* nome) {
    if (!contando.load()) {
        return {};
    }
    const int errno_di_prima = errno;
    chiudi_i_passi_a(nome);
    const int numero = chiamate.fetch_add(1) + 1;
    if (registro >= 0) {
        char riga[64];
        const std::size_t n = std::strlen(nome);
        std::memcpy(riga, nome, n);
        riga[n] = '\n';
        ::syscall(SYS_write, registro, riga, n + 1);
    }
    per_la_chiamata fuori{};
    fuori.numero = numero;
    istante ora{};
    const bool e_la_chiesta = nome_chiesto[0] == '\0'
                                  ? numero == chiesto.numero
                                  : numero >= chiesto.numero && chiesto.numero > 0 &&
                                        std::strcmp(nome, nome_chiesto) == 0;
    if (e_la_chiesta) {
        ora = chiesto;
        chiesto.numero = 0;  // una volta sola
        if (poi[0].cosa != tipo::nessuno) {
            poi[0].numero = -1;  // dalla prossima chiamata con il suo nome
        }
    } else if (const auto k = std::find_if(std::begin(poi), std::end(poi),
                                           [](const istante& i) { return i.numero == -1; });
               k != std::end(poi) && std::strcmp(nome, nome_poi[k - std::begin(poi)]) == 0) {
        ora = *k;
        *k = {};
        if (k + 1 != std::end(poi) && (k + 1)->cosa != tipo::nessuno) {
            (k + 1)->numero = -1;  // la terza dalla prossima chiamata con il suo nome
        }
    } else if (ripetuta.cosa != tipo::nessuno && std::strcmp(nome, nome_ripetuta) == 0) {
        ora = ripetuta;
    }
    if (ora.sempre && ripetuta.cosa == tipo::nessuno) {
        ripetuta = ora;
        std::strncpy(nome_ripetuta, nome, sizeof nome_ripetuta - 1);
    }
    if (ora.cosa != tipo::nessuno) {
        fuori.cosa = ora.cosa;
        switch (ora.cosa) {
            case tipo::segnale_prima:
                vero_kill(::getpid(), ora.valore);
                break;
            case tipo::segnale_dopo:
                fuori.segnale_dopo = ora.valore;
                break;
            case tipo::errore:
                fuori.salta = true;
                fuori.errore = ora.valore;
                break;
            case tipo::fine_file:
                fuori.salta = true;
                break;
            case tipo::forza:
                fuori.campo = ora.valore;
                break;
            case tipo::orologio:
                salto_ns = ora.passi * 1000000LL;
                orologio.store(fase_orologio::armato);
                break;
            case tipo::passa:
                passa_il_terminale();
                break;
            case tipo::passo:
                fuori.segnale_al_passo = ora.valore;
                fuori.passo = ora.passi;
                break;
            case tipo::gruppo_zero:
            case tipo::gruppo_uno:
            case tipo::gruppo_altro:
                fuori.salta = true;
                break;
            case tipo::nessuno:
            case tipo::nulla:
                break;
        }
    }
    errno = errno_di_prima;
    return fuori;
}

void annota_attesa(const per_la_chiamata& p, long long ms) {
    if (attese < 0 || p.numero == 0) {
        return;
    }
    char riga[48];
    int n = 0;
    auto cifre = [&](long long v) {
        char al_contrario[24];
        int k = 0;
        const bool negativo = v < 0;
        unsigned long long u = negativo ? 0ULL - static_cast<unsigned long long>(v)
                                        : static_cast<unsigned long long>(v);
        do {
            al_contrario[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u > 0);
        if (negativo) {
            riga[n++] = '-';
        }
        while (k > 0) {
            riga[n++] = al_contrario[--k];
        }
    };
    cifre(p.numero);
    riga[n++] = ' ';
    cifre(ms);
    riga[n++] = '\n';
    ::syscall(SYS_write, attese, riga, static_cast<std::size_t>(n));
}

template <typename risultato>
risultato esci(const per_la_chiamata& p, risultato r) {
    if (p.segnale_dopo != 0) {
        const int errno_della_chiamata = errno;
        vero_kill(::getpid(), p.segnale_dopo);
        errno = errno_della_chiamata;
    }
    if (p.cosa == tipo::passo) {
        const int errno_della_chiamata = errno;
        comincia_i_passi(p.segnale_al_passo, p.passo);
        errno = errno_della_chiamata;
    }
    return r;
}

// Gli errori chiesti valgono per le chiamate che rispondono un intero, -1 e errno.
#define MAGAZZINO_CHIAMATA(nome, chiamata) \
    const per_la_chiamata p = entra(nome); \
    if (p.salta) {                         \
        errno = p.errore;                  \
        return -1;                         \
    }                                      \
    return esci(p, chiamata)

int apri(tipo_open vero, const char* percorso, int flag, mode_t modo) {
    if (std::strcmp(percorso, "/dev/tty") == 0) {
        contando.store(true);
    }
    MAGAZZINO_CHIAMATA("open", vero(percorso, flag, modo));
}

}  // namespace

extern "C" {

int open(const char* percorso, int flag, ...) {
    mode_t modo = 0;
    if ((flag & O_CREAT) != 0) {
        va_list a;
        va_start(a, flag);
        modo = static_cast<mode_t>(va_arg(a, unsigned int));
        va_end(a);
    }
    return apri(vero_open, percorso, flag, modo);
}

// La stessa chiamata con l'altro nome che la libreria C le dà (off_t a 64 bit).
int open64(const char* percorso, int flag, ...) __attribute__((alias("open")));

ssize_t read(int fd, void* dove, size_t quanti) {
    const per_la_chiamata p = entra("read");
    if (p.cosa == tipo::fine_file) {
        return 0;
    }
    if (p.salta) {
        errno = p.errore;
        return -1;
    }
    return esci(p, vero_read(fd, dove, quanti));
}

int close(int fd) {
    MAGAZZINO_CHIAMATA("close", vero_close(fd));
}

int poll(pollfd* voci, nfds_t quante, int ms) {
    const per_la_chiamata p = entra("poll");
    annota_attesa(p, ms);
    if (p.salta) {
        errno = p.errore;
        return -1;
    }
    return esci(p, vero_poll(voci, quante, ms));
}

int select(int n, fd_set* lettura, fd_set* scrittura, fd_set* eccezioni, timeval* limite) {
    const per_la_chiamata p = entra("select");
    annota_attesa(p, limite == nullptr ? -1 : limite->tv_sec * 1000LL + limite->tv_usec / 1000);
    if (p.salta) {
        errno = p.errore;
        return -1;
    }
    return esci(p, vero_select(n, lettura, scrittura, eccezioni, limite));
}

int clock_gettime(clockid_t quale, timespec* ora) {
    const int r = vero_clock_gettime(quale, ora);
    if (r != 0 || quale != CLOCK_MONOTONIC) {
        return r;
    }
    switch (orologio.load()) {
        case fase_orologio::armato:
            segnata = *ora;
            orologio.store(fase_orologio::segnato);
            break;
        case fase_orologio::segnato:
            *ora = piu(segnata, salto_ns);
            orologio.store(fase_orologio::spostato);
            break;
        case fase_orologio::spostato:
            *ora = piu(*ora, salto_ns);
            break;
        case fase_orologio::fermo:
            break;
    }
    return r;
}

int tcgetattr(int fd, termios* modo) {
    MAGAZZINO_CHIAMATA("tcgetattr", vero_tcgetattr(fd, modo));
}

int tcsetattr(int fd, int quando, const termios* modo) {
    const per_la_chiamata p = entra("tcsetattr");
    if (p.salta) {
        errno = p.errore;
        return -1;
    }
    if (p.campo >= 0 && modo != nullptr && (modo->c_lflag & (ICANON | ECHO)) != (ICANON | ECHO)) {
        termios applicato = *modo;
        const campo_forzato& c = campi_forzati[p.campo];
        applicato.c_iflag |= c.ingresso;
        applicato.c_lflag |= c.locale;
        if (std::strcmp(c.nome, "VMIN") == 0) {
            applicato.c_cc[VMIN] = 0;
        } else if (std::strcmp(c.nome, "VTIME") == 0) {
            applicato.c_cc[VTIME] = 1;
        } else if (std::strcmp(c.nome, "VEOF") == 0) {
            applicato.c_cc[VEOF] = 1;  // un campo che il modo grezzo non tocca
        }
        return esci(p, vero_tcsetattr(fd, quando, &applicato));
    }
    const int fatto = vero_tcsetattr(fd, quando, modo);
    if (fatto == 0 && modi >= 0 && p.numero != 0 && modo != nullptr) {
        // Da fuori: il terminale serviva un altro gruppo, eppure il modo è passato.
        pid_t servito = 0;
        const bool da_fuori = ::syscall(SYS_ioctl, fd, TIOCGPGRP, &servito) == 0 &&
                              servito != static_cast<pid_t>(::syscall(SYS_getpgid, 0));
        const bool canonico = (modo->c_lflag & ICANON) != 0;
        const char* riga = da_fuori ? (canonico ? "canonico da fuori\n" : "grezzo da fuori\n")
                                    : (canonico ? "canonico\n" : "grezzo\n");
        ::syscall(SYS_write, modi, riga, std::strlen(riga));
    }
    return esci(p, fatto);
}

pid_t tcgetpgrp(int fd) {
    const per_la_chiamata p = entra("tcgetpgrp");
    if (p.cosa == tipo::gruppo_zero) {
        return 0;
    }
    if (p.cosa == tipo::gruppo_uno) {
        return 1;
    }
    if (p.cosa == tipo::gruppo_altro) {
        return ::getpgrp() + 1;  // un gruppo qualunque, non quello del processo
    }
    if (p.salta) {
        errno = p.errore;
        return -1;
    }
    return esci(p, vero_tcgetpgrp(fd));
}

int ioctl(int fd, unsigned long richiesta, ...) {
    va_list a;
    va_start(a, richiesta);
    void* argomento = va_arg(a, void*);
    va_end(a);
    MAGAZZINO_CHIAMATA("ioctl", vero_ioctl(fd, richiesta, argomento));
}

int sigprocmask(int come, const sigset_t* insieme, sigset_t* prima) {
    MAGAZZINO_CHIAMATA("sigprocmask", vero_sigprocmask(come, insieme, prima));
}

int sigpending(sigset_t* insieme) {
    MAGAZZINO_CHIAMATA("sigpending", vero_sigpending(insieme));
}

int sigaction(int segnale, const struct sigaction* nuova, struct sigaction* prima) {
    MAGAZZINO_CHIAMATA("sigaction", vero_sigaction(segnale, nuova, prima));
}

int kill(pid_t pid, int segnale) {
    MAGAZZINO_CHIAMATA("kill", vero_kill(pid, segnale));
}

int signalfd(int fd, const sigset_t* insieme, int flag) {
    MAGAZZINO_CHIAMATA("signalfd", vero_signalfd(fd, insieme, flag));
}

int pipe(int estremi[2]) {
    MAGAZZINO_CHIAMATA("pipe", vero_pipe(estremi));
}

int fcntl(int fd, int comando, ...) {
    va_list a;
    va_start(a, comando);
    const long argomento = va_arg(a, long);
    va_end(a);
    MAGAZZINO_CHIAMATA("fcntl", vero_fcntl(fd, comando, argomento));
}

}  // extern "C"

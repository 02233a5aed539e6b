// SPDX-License-Identifier: MIT
#include "comune.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

bool stesso_modo(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

namespace {

// Dove dorme il processo, da /proc/PID/wchan: il nome di una funzione del nucleo, o "0" se non
// dorme; vuoto dove /proc non lo dice.
std::optional<std::string> dove_dorme(const std::string& cartella) {
    std::ifstream wchan(cartella + "/wchan");
    std::string dove;
    if (!std::getline(wchan, dove)) {
        return std::nullopt;
    }
    return dove;
}

bool in_poll_o_select(const std::string& dove) {
    return dove.find("poll") != std::string::npos || dove.find("select") != std::string::npos;
}

}  // namespace

bool dorme_in_attesa(pid_t pid) {
    const std::string cartella = "/proc/" + std::to_string(pid);
    const std::optional<std::string> prima = dove_dorme(cartella);
    if (!prima) {
        return true;  // niente /proc: lo dirà solo il modo del terminale
    }
    if (!in_poll_o_select(*prima)) {
        return false;
    }
    // Lo stato, poi di nuovo wchan: che dorma in poll() prima e dopo, e intanto non sia mai
    // uscito a fare altro senza che lo si veda (lo stato dice S, addormentato).
    std::ifstream stat(cartella + "/stat");
    std::string riga;
    if (!std::getline(stat, riga)) {
        return false;
    }
    const std::size_t dopo_il_nome = riga.rfind(')');  // il nome è tra parentesi e può averne
    if (dopo_il_nome == std::string::npos || dopo_il_nome + 2 >= riga.size() ||
        riga[dopo_il_nome + 2] != 'S') {
        return false;
    }
    const std::optional<std::string> dopo = dove_dorme(cartella);
    return dopo && in_poll_o_select(*dopo);
}

std::string descrivi(int stato) {
    if (WIFEXITED(stato)) {
        return "uscito con " + std::to_string(WEXITSTATUS(stato));
    }
    if (WIFSIGNALED(stato)) {
        return std::string("finito per ") + ::strsignal(WTERMSIG(stato));
    }
    if (WIFSTOPPED(stato)) {
        return std::string("fermo per ") + ::strsignal(WSTOPSIG(stato));
    }
    return "stato " + std::to_string(stato);
}

termios modo_di(int fd) {
    termios modo{};
    if (::tcgetattr(fd, &modo) != 0) {
        throw std::runtime_error("tcgetattr fallita");
    }
    return modo;
}

void scrivi_tutto(int fd, std::string_view testo) {
    while (!testo.empty()) {
        const ssize_t scritti = ::write(fd, testo.data(), testo.size());
        if (scritti < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("scrittura al figlio fallita");
        }
        testo.remove_prefix(static_cast<std::size_t>(scritti));
    }
}

bool pipe_chiusa_a_exec(std::array<int, 2>& estremi) {
    return ::pipe(estremi.data()) == 0 && ::fcntl(estremi[0], F_SETFD, FD_CLOEXEC) == 0 &&
           ::fcntl(estremi[1], F_SETFD, FD_CLOEXEC) == 0;
}

bool leggi_un_po(int fd, std::string& dove, int ms) {
    pollfd attesa{fd, POLLIN, 0};
    if (::poll(&attesa, 1, ms) <= 0) {
        return false;
    }
    std::array<char, 4096> pezzo{};
    const ssize_t letti = ::read(fd, pezzo.data(), pezzo.size());
    if (letti <= 0) {
        return false;
    }
    dove.append(pezzo.data(), static_cast<std::size_t>(letti));
    return true;
}

bool tutto_letto(int slave) {
    // Ciò che si scrive sul master arriva al terminale dopo, da un thread del nucleo che su una
    // macchina carica può tardare: finché non è arrivato FIONREAD dice 0. poll() sul terminale,
    // quando non vi trova nulla, aspetta che quel passaggio sia finito.
    pollfd guarda{slave, POLLIN, 0};
    ::poll(&guarda, 1, 0);
    int in_coda = 0;
    return ::ioctl(slave, FIONREAD, &in_coda) == 0 && in_coda == 0;
}

std::string resto_da_leggere(int fd) {
    // In modo canonico una riga a metà non si legge: si passa al modo grezzo per vederla.
    termios grezzo = modo_di(fd);
    ::cfmakeraw(&grezzo);
    grezzo.c_cc[VMIN] = 0;
    grezzo.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &grezzo);
    std::string resto;
    while (leggi_un_po(fd, resto, 0)) {
    }
    return resto;
}

namespace {

// Core nella cartella data, o nessun core.
void prepara_core(const char* cartella) {
    if (cartella != nullptr && ::chdir(cartella) == 0) {
        const rlimit quanto_serve{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CORE, &quanto_serve) != 0) {
            rlimit attuale{};
            ::getrlimit(RLIMIT_CORE, &attuale);
            attuale.rlim_cur = attuale.rlim_max;
            ::setrlimit(RLIMIT_CORE, &attuale);
        }
        return;
    }
    const rlimit niente_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &niente_core);
}

}  // namespace

void azioni_predefinite() {
    struct sigaction predefinita {};
    predefinita.sa_handler = SIG_DFL;
    sigemptyset(&predefinita.sa_mask);
    // KILL e STOP, e i numeri che la libreria C tiene per sé, rifiutano: non importa.
    for (int segnale = 1; segnale < NSIG; ++segnale) {
        ::sigaction(segnale, &predefinita, nullptr);
    }
    sigset_t nessuno;
    sigemptyset(&nessuno);
    ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
}

void esegui(const char* eseguibile, const come_eseguire& come) {
    prepara_core(come.core_in);
    if (come.descrittori_in_piu > 0) {
        const rlimit abbastanza{4096, 4096};
        ::setrlimit(RLIMIT_NOFILE, &abbastanza);
        // Dal 3 in su, al posto anche dei descrittori che exec chiuderebbe: il primo libero dopo
        // exec è oltre tutti questi.
        const int nullo = ::open("/dev/null", O_RDONLY);
        for (int fd = 3; fd < 3 + come.descrittori_in_piu; ++fd) {
            if (fd != nullo) {
                ::dup2(nullo, fd);
            }
        }
    }
    if (come.chiuso >= 0) {
        ::close(come.chiuso);
    }
    sigset_t bloccati;
    sigemptyset(&bloccati);
    if (come.bloccato != 0) {
        sigaddset(&bloccati, come.bloccato);
    }
    ::sigprocmask(SIG_SETMASK, &bloccati, nullptr);
    // Sotto AddressSanitizer i segnali di un errore di memoria restano al programma. Il controllo
    // delle perdite alla fine no: ferma il processo con ptrace, e un arresto o una ripresa che
    // arrivano intanto (questi test ne mandano) lo lasciano appeso. Le perdite del programma le
    // cercano i test di memcheck, e LeakSanitizer nei test delle sue parti.
    ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0", 1);
    // Senza allocare: il figlio di un processo con più thread.
    static std::array<char*, 404> riga{};
    std::size_t n = 0;
    riga[n++] = const_cast<char*>(eseguibile);
    for (int i = 0; come.argomento != nullptr && i < std::min(come.ripetizioni, 400); ++i) {
        riga[n++] = const_cast<char*>(come.argomento);
    }
    if (come.argomento != nullptr && come.secondo != nullptr) {
        riga[n++] = const_cast<char*>(come.secondo);
    }
    riga[n] = nullptr;
    ::execv(eseguibile, riga.data());
    ::_exit(127);
}

const char* programma_in_prova() {
    const char* altro = std::getenv("MAGAZZINO_PROGRAMMA");
    return altro != nullptr && *altro != '\0' ? altro : MAGAZZINO_ESEGUIBILE;
}

void esegui_programma(const come_eseguire& come) {
    esegui(programma_in_prova(), come);
}

namespace {

// Un programma che non c'è farebbe aspettare ogni caso fino al suo limite: lo si dice subito,
// con il percorso, e non si prova nulla.
class programma_che_esiste : public ::testing::Environment {
public:
    void SetUp() override {
        const char* percorso = programma_in_prova();
        if (::access(percorso, X_OK) != 0) {
            std::fprintf(stderr, "%s: %s (da MAGAZZINO_PROGRAMMA o dalla build)\n", percorso,
                         ::access(percorso, F_OK) != 0 ? "non esiste" : "non si può eseguire");
            std::exit(2);
        }
    }
};

[[maybe_unused]] ::testing::Environment* const controllo_del_programma =
    ::testing::AddGlobalTestEnvironment(new programma_che_esiste);

}  // namespace

const char* emulatore() {
    const char* nome = std::getenv("MAGAZZINO_EMULATORE");
    return nome != nullptr && *nome != '\0' ? nome : nullptr;
}

bool segnale_perso(int segnale) {
    const char* persi = std::getenv("MAGAZZINO_SEGNALI_PERSI");
    if (persi == nullptr || emulatore() == nullptr) {
        return false;
    }
    std::istringstream elenco{persi};
    int numero = 0;
    while (elenco >> numero) {
        if (numero == segnale) {
            return true;
        }
    }
    return false;
}

bool il_sistema_lascia_core(int segnale, const char* cartella) {
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        prepara_core(cartella);
        ::signal(segnale, SIG_DFL);
        sigset_t nessuno;
        sigemptyset(&nessuno);
        ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
        ::raise(segnale);
        ::_exit(0);
    }
    int stato = 0;
    if (figlio < 0 ||
        !entro_il_limite([&] { return ::waitpid(figlio, &stato, WNOHANG) == figlio; })) {
        return false;
    }
    return WIFSIGNALED(stato) && WCOREDUMP(stato);
}

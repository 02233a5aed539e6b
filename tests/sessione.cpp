// SPDX-License-Identifier: MIT
#include "sessione.h"

#include "comune.h"
#include "pty_di_sistema.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

[[noreturn]] void esegui_lavoro(const come_lanciare& come, int slave, int ingresso) {
    ::setpgid(0, 0);
    if (come.descrittori > 0) {
        const rlimit pochi{static_cast<rlim_t>(come.descrittori),
                           static_cast<rlim_t>(come.descrittori)};
        ::setrlimit(RLIMIT_NOFILE, &pochi);
    }
    if (come.in_primo_piano) {
        ::tcsetpgrp(slave, ::getpid());  // qui SIGTTOU è ancora ignorato, come nella shell
    }
    ::dup2(come.ingresso_dal_terminale ? slave : ingresso, STDIN_FILENO);
    const int uscita = come.uscita != nullptr ? ::open(come.uscita, O_WRONLY) : slave;
    ::dup2(uscita, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    // Come una shell con il job control, che rimette l'azione predefinita anche a quelli che
    // essa ignora.
    azioni_predefinite();
    for (const int segnale : come.ignorati) {
        if (segnale != 0) {
            ::signal(segnale, SIG_IGN);  // anche uno fuori da quelli, come SIGCONT
        }
    }
    esegui_programma({.bloccato = come.bloccato});
}

}  // namespace

sessione::sessione() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty fallita");
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Come una shell: SIGTTOU ignorato per poter dare e riprendere il terminale; SIGHUP
    // ignorato perché lasciare il terminale a fine prova lo manda al capo della sessione.
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    if (::ioctl(slave_, TIOCSCTTY, 0) != 0) {
        throw std::runtime_error("il processo dei test non è capo di una sessione");
    }
    ::tcsetpgrp(slave_, ::getpgrp());
}

sessione::~sessione() {
    if (!finito_) {
        ::kill(-lavoro_, SIGKILL);
        int stato = 0;
        ::waitpid(lavoro_, &stato, 0);
    }
    ::tcsetpgrp(slave_, ::getpgrp());
    ::ioctl(slave_, TIOCNOTTY);  // il prossimo pseudo-terminale possa diventare di controllo
    ::close(master_);
    ::close(slave_);
}

void sessione::lancia(const come_lanciare& come, std::string_view ingresso) {
    std::array<int, 2> pipe_ingresso{-1, -1};
    if (!pipe_chiusa_a_exec(pipe_ingresso)) {
        throw std::runtime_error("pipe fallita");
    }
    // Il dialogo è breve: sta tutto nella pipe prima ancora che il lavoro parta.
    const std::string_view nella_pipe = come.ingresso_dal_terminale ? std::string_view() : ingresso;
    if (::write(pipe_ingresso[1], nella_pipe.data(), nella_pipe.size()) !=
        static_cast<ssize_t>(nella_pipe.size())) {
        throw std::runtime_error("scrittura dell'ingresso fallita");
    }
    ::close(pipe_ingresso[1]);
    lavoro_ = ::fork();
    if (lavoro_ < 0) {
        throw std::runtime_error("fork fallita");
    }
    if (lavoro_ == 0) {
        esegui_lavoro(come, slave_, pipe_ingresso[0]);
    }
    finito_ = false;
    ::close(pipe_ingresso[0]);
    // Anche dalla parte della shell, perché nessun ordine tra i due processi conti.
    ::setpgid(lavoro_, lavoro_);
    if (come.in_primo_piano) {
        ::tcsetpgrp(slave_, lavoro_);
    }
    if (come.ingresso_dal_terminale) {
        digita(ingresso);
    }
}

void sessione::manda(int segnale) const {
    ::kill(-lavoro_, segnale);
}

void sessione::porta_in_primo_piano() const {
    ::tcsetpgrp(slave_, lavoro_);
    manda(SIGCONT);
}

void sessione::porta_in_primo_piano_il_programma() const {
    ::tcsetpgrp(slave_, lavoro_);
    ::kill(lavoro_, SIGCONT);
}

void sessione::riprendi_in_sfondo() const {
    manda(SIGCONT);
}

void sessione::riprendi_terminale() const {
    ::tcsetpgrp(slave_, ::getpgrp());
}

termios sessione::modo() const {
    return modo_di(slave_);
}

void sessione::imposta_modo(const termios& modo) const {
    ::tcsetattr(slave_, TCSANOW, &modo);
}

std::string sessione::resto_sul_terminale() const {
    return resto_da_leggere(slave_);
}

void sessione::digita(std::string_view tasti) const {
    scrivi_tutto(master_, tasti);
}

bool sessione::attendi_testo(std::string_view atteso) {
    return entro_il_limite([&] {
        if (letto_.find(atteso) == std::string::npos) {
            leggi_un_po(master_, letto_, 100);
        }
        return letto_.find(atteso) != std::string::npos;
    });
}

bool sessione::aspetta_un_byte_da_grezzo() const {
    return (modo().c_lflag & (ICANON | ECHO)) == 0 && dorme_in_attesa(lavoro_);
}

bool sessione::attendi_grezzo() const {
    return entro_il_limite([this] { return aspetta_un_byte_da_grezzo(); });
}

bool sessione::attendi_letto() const {
    return entro_il_limite([this] { return tutto_letto(slave_); });
}

std::optional<int> sessione::attendi_stato() {
    if (finale_) {
        return std::exchange(finale_, std::nullopt);  // visto finire da in_attesa()
    }
    if (finito_) {
        return std::nullopt;
    }
    int stato = 0;
    // Le riprese (WCONTINUED) non contano: si aspetta un arresto o la fine.
    const auto cambiato = [&] {
        return ::waitpid(lavoro_, &stato, WNOHANG | WUNTRACED) == lavoro_;
    };
    if (!entro_il_limite(cambiato)) {
        return std::nullopt;
    }
    finito_ = !WIFSTOPPED(stato);
    return stato;
}

bool sessione::in_attesa() {
    if (finito_) {
        return false;
    }
    int stato = 0;
    const pid_t cambiato = ::waitpid(lavoro_, &stato, WNOHANG | WUNTRACED);
    if (cambiato == lavoro_ && !WIFSTOPPED(stato)) {
        // La fine è già consumata: la riceve il prossimo attendi_stato().
        finito_ = true;
        finale_ = stato;
    }
    return cambiato == 0;
}

std::optional<int> sessione::cambiato() {
    if (finale_) {
        return std::exchange(finale_, std::nullopt);
    }
    if (finito_) {
        return std::nullopt;
    }
    int stato = 0;
    if (::waitpid(lavoro_, &stato, WNOHANG | WUNTRACED) != lavoro_) {
        return std::nullopt;
    }
    finito_ = !WIFSTOPPED(stato);
    return stato;
}

std::optional<long> sessione::risvegli() const {
    std::ifstream status("/proc/" + std::to_string(lavoro_) + "/status");
    long somma = 0;
    int trovati = 0;
    for (std::string riga; std::getline(status, riga);) {
        for (const char* nome : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (riga.starts_with(nome)) {
                somma += std::stol(riga.substr(std::strlen(nome)));
                ++trovati;
            }
        }
    }
    return trovati == 2 ? std::optional<long>(somma) : std::nullopt;
}

std::optional<long> sessione::tempo_di_processore() const {
    std::ifstream stat("/proc/" + std::to_string(lavoro_) + "/stat");
    std::string riga;
    if (!std::getline(stat, riga)) {
        return std::nullopt;
    }
    // utime e stime sono il 14° e il 15° campo; il nome, 2°, è tra parentesi e può avere spazi.
    std::istringstream campi(riga.substr(riga.rfind(')') + 2));
    std::string campo;
    long utime = 0;
    long stime = 0;
    for (int i = 0; i < 11 && campi >> campo; ++i) {
    }
    if (!(campi >> utime >> stime)) {
        return std::nullopt;
    }
    const long tic = ::sysconf(_SC_CLK_TCK);
    return tic > 0 ? (utime + stime) * 1000 / tic : std::optional<long>{};
}

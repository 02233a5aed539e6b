// SPDX-License-Identifier: MIT
#include "processo.h"

#include "comune.h"
#include "pty_di_sistema.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace {

using orologio = std::chrono::steady_clock;

// Resetting the descriptor to -1 makes a second call do nothing, so the destructor can close a
// field that chiudi_ingresso() or chiudi_terminale() has already closed.
void chiudi(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Fino alla fine del file, cioè finché il figlio e chi ha ereditato la pipe non l'hanno chiusa:
// un figlio lento, che tace per un po', non tronca ciò che si legge.
std::string leggi_fino_alla_fine(int fd) {
    std::string letto;
    const auto scadenza = orologio::now() + limite_attesa;
    std::array<char, 4096> pezzo{};
    while (orologio::now() < scadenza) {
        pollfd attesa{fd, POLLIN, 0};
        // A quiet 100 ms or an interrupted poll() only goes round again to check the deadline. A
        // hang-up counts as ready, so read() still drains what is left before it returns 0.
        if (::poll(&attesa, 1, 100) <= 0) {
            continue;
        }
        const ssize_t letti = ::read(fd, pezzo.data(), pezzo.size());
        if (letti <= 0) {
            break;
        }
        letto.append(pezzo.data(), static_cast<std::size_t>(letti));
    }
    return letto;
}

// Runs between fork and exec. Copies made by dup2() don't inherit close-on-exec, so descriptors 0,
// 1 and 2 survive into the program while the original master and slave do not.
[[noreturn]] void esegui_nel_figlio(const come_avviare& come, int slave, int ingresso, int uscita,
                                    int errori) {
    // Only a session leader without a controlling terminal can acquire one, so this relies on the
    // setsid() the constructor calls just before.
    if (come.su_terminale) {
        ::ioctl(slave, TIOCSCTTY, 0);
    }
    if (come.ingresso_chiuso) {
        ::close(STDIN_FILENO);
    } else {
        ::dup2(come.ingresso_da_pipe ? ingresso : slave, STDIN_FILENO);
    }
    if (come.uscita_chiusa) {
        ::close(STDOUT_FILENO);
    } else if (come.uscita != nullptr) {
        const int file = ::open(come.uscita, O_WRONLY);
        ::dup2(file, STDOUT_FILENO);
    } else {
        ::dup2(come.su_terminale ? slave : uscita, STDOUT_FILENO);
    }
    ::dup2(come.su_terminale ? slave : errori, STDERR_FILENO);
    azioni_predefinite();
    // An ignored signal stays ignored across exec, so this comes after azioni_predefinite() and is
    // what the program inherits.
    if (come.ignora_sighup) {
        ::signal(SIGHUP, SIG_IGN);
    }
    if (come.eseguibile != nullptr) {
        esegui(come.eseguibile, come.esecuzione);
    }
    esegui_programma(come.esecuzione);
}

}  // namespace

figlio::figlio(const come_avviare& come) {
    if (come.su_terminale && ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty fallita");
    }
    std::array<int, 2> pipe_ingresso{-1, -1};
    std::array<int, 2> pipe_uscita{-1, -1};
    std::array<int, 2> pipe_errori{-1, -1};
    if (!pipe_chiusa_a_exec(pipe_ingresso) || !pipe_chiusa_a_exec(pipe_uscita) ||
        !pipe_chiusa_a_exec(pipe_errori)) {
        throw std::runtime_error("pipe fallita");
    }
    if (master_ >= 0) {
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        termios modo = modo_di(slave_);
#if defined(IUTF8)
        // The bit is forced on or off, so the test doesn't depend on the system's default for a
        // new terminal.
        modo.c_iflag = come.utf8 ? (modo.c_iflag | IUTF8) : (modo.c_iflag & ~tcflag_t{IUTF8});
#endif
        modo.c_iflag |= come.ingresso_in_piu;
        ::tcsetattr(slave_, TCSANOW, &modo);
        iniziale_ = modo_di(slave_);  // prima del figlio, che può cambiarlo appena parte
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork fallita");
    }
    if (pid_ == 0) {
        ::setsid();  // una sessione nuova: senza pseudo-terminale, nessun terminale di controllo
        esegui_nel_figlio(come, slave_, pipe_ingresso[0], pipe_uscita[1], pipe_errori[1]);
    }
    // Non O_NONBLOCK: lo stato della pipe è anche quello dello standard input del figlio.
    letto_dal_figlio_ = pipe_ingresso[0];
    ::close(pipe_uscita[1]);
    ::close(pipe_errori[1]);
    ingresso_ = pipe_ingresso[1];
    // The parent has just closed its write ends: with one still open, leggi_fino_alla_fine() would
    // never see the end and would run to its deadline.
    uscita_ = pipe_uscita[0];
    errori_ = pipe_errori[0];
    ::signal(SIGPIPE, SIG_IGN);
}

figlio::~figlio() {
    // Once the child has been reaped its pid may belong to another process, so the kill happens
    // only while finito_ is false. The waitpid() then leaves no zombie.
    if (!finito_) {
        ::kill(pid_, SIGKILL);
        int stato = 0;
        ::waitpid(pid_, &stato, 0);
    }
    chiudi(ingresso_);
    chiudi(letto_dal_figlio_);
    chiudi(uscita_);
    chiudi(errori_);
    chiudi(master_);
    chiudi(slave_);
}

void figlio::scrivi_ingresso(std::string_view testo) const {
    scrivi_tutto(ingresso_, testo);
}

void figlio::chiudi_ingresso() {
    chiudi(ingresso_);
}

std::string figlio::non_letto() const {
    // Dopo la fine del figlio nessun altro legge: ciò che poll() vede c'è ancora per read().
    std::string resto;
    // A zero wait takes only what is already in the pipe. Waiting for end of file could block,
    // since ingresso_ may still be open here.
    while (leggi_un_po(letto_dal_figlio_, resto, 0)) {
    }
    return resto;
}

void figlio::digita(std::string_view tasti) const {
    scrivi_tutto(master_, tasti);
}

std::string figlio::leggi_fino_a(std::string_view atteso) {
    std::string letto;
    const auto scadenza = orologio::now() + limite_attesa;
    // The search covers all the text gathered, so a match split between two reads is found. On
    // timeout the partial text comes back, and the caller has to check it.
    while (letto.find(atteso) == std::string::npos && orologio::now() < scadenza) {
        leggi_un_po(master_, letto, 100);
    }
    return letto;
}

std::string figlio::leggi_tutto_uscita() {
    return leggi_fino_alla_fine(uscita_);
}

std::string figlio::leggi_tutto_errori() {
    return leggi_fino_alla_fine(errori_);
}

termios figlio::modo_terminale() const {
    return modo_di(slave_);
}

void figlio::imposta_modo(const termios& modo) const {
    ::tcsetattr(slave_, TCSANOW, &modo);
}

bool figlio::attendi_modo_grezzo() const {
    // The mode alone is not enough: it changes before the child reaches its read, so the child
    // must also be asleep.
    return entro_il_limite(
        [this] { return (modo_terminale().c_lflag & ICANON) == 0 && dorme_in_attesa(pid_); });
}

bool figlio::attendi_letto() const {
    return entro_il_limite([this] { return tutto_letto(slave_); });
}

std::optional<int> figlio::attendi_fine() {
    if (!finito_) {
        int stato = 0;
        // A timeout leaves finito_ false, so the caller may try again and the destructor still
        // kills the child.
        if (!entro_il_limite([&] { return ::waitpid(pid_, &stato, WNOHANG) == pid_; })) {
            return std::nullopt;
        }
        finito_ = true;
        stato_ = stato;
    }
    return stato_;
}

bool figlio::in_vita() {
    int stato = 0;
    // waitpid() reports an end only once, so the status is kept here for attendi_fine().
    if (!finito_ && ::waitpid(pid_, &stato, WNOHANG) == pid_) {
        finito_ = true;
        stato_ = stato;
    }
    return !finito_;
}

std::string figlio::resto_sul_terminale() const {
    return resto_da_leggere(slave_);
}

std::string figlio::leggi_eco(int ms) {
    std::string letto;
    while (leggi_un_po(master_, letto, ms)) {
    }
    return letto;
}

void figlio::chiudi_terminale() {
    // Closing the master hangs up the terminal, and the child, as session leader, gets SIGHUP
    // unless ignora_sighup was set.
    chiudi(master_);
}

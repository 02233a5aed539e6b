// SPDX-License-Identifier: MIT
#include "terminale_grezzo.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr tcflag_t ingresso_tolto = BRKINT    // un BREAK non manda SIGINT
                                    | ICRNL   // CR resta CR
                                    | INLCR   // NL resta NL
                                    | IGNCR   // CR non viene scartato
                                    | INPCK   // nessun controllo di parità
                                    | ISTRIP  // l'ottavo bit resta: serve all'UTF-8
                                    | IXON    // Ctrl+S e Ctrl+Q sono tasti, non controllo di flusso
                                    | IXOFF;  // e il terminale non li manda da sé

constexpr tcflag_t locale_tolto = ECHO      // il tasto non compare a video
                                  | ICANON  // niente righe da modificare, niente Invio da aspettare
                                  | IEXTEN  // Ctrl+V e Ctrl+O sono tasti
                                  | ISIG;   // Ctrl+C, Ctrl+Z e Ctrl+\ sono tasti, non segnali

// Ciò che serve al gestore di un segnale che chiude il processo: il modo da rendere, scritto
// prima che `fd_da_rendere` dica che c'è un terminale da rendere.
termios modo_da_rendere{};
volatile std::sig_atomic_t fd_da_rendere = -1;

// Un processo spostato in background proprio adesso riceve SIGTTOU: la chiamata torna con EINTR
// e il terminale resta a chi ce l'ha. Si riprova solo finché si è in primo piano.
bool imposta(int fd, const termios& modo) {
    while (::tcsetattr(fd, TCSANOW, &modo) != 0) {
        if (errno != EINTR || posto_sul_terminale_di(fd) != posto_sul_terminale::primo_piano) {
            return false;
        }
    }
    return true;
}

// tcsetattr() riesce anche se ha applicato solo una parte dei cambi: si verifica.
bool e_grezzo(int fd) {
    termios applicato{};
    return ::tcgetattr(fd, &applicato) == 0 && (applicato.c_iflag & ingresso_tolto) == 0 &&
           (applicato.c_lflag & locale_tolto) == 0 && applicato.c_cc[VMIN] == 1 &&
           applicato.c_cc[VTIME] == 0;
}

}  // namespace

posto_sul_terminale posto_sul_terminale_di(int fd) {
    const pid_t servito = ::tcgetpgrp(fd);
    if (servito < 0) {
        return posto_sul_terminale::assente;
    }
    return servito == ::getpgrp() ? posto_sul_terminale::primo_piano : posto_sul_terminale::sfondo;
}

terminale_grezzo::terminale_grezzo(int fd, const termios& di_prima)
    : fd_(fd), di_prima_(di_prima), grezzo_(di_prima) {
    grezzo_.c_iflag &= ~ingresso_tolto;
    grezzo_.c_lflag &= ~locale_tolto;
    grezzo_.c_cc[VMIN] = 1;   // read() ritorna appena c'è un byte
    grezzo_.c_cc[VTIME] = 0;  // e senza scadenza: i tempi li regola chi legge
    modo_da_rendere = di_prima_;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    fd_da_rendere = fd_;
    // TCSANOW e non TCSAFLUSH: i tasti premuti prima dell'attesa devono restare da leggere.
    if (!imposta(fd_, grezzo_)) {
        fd_da_rendere = -1;
        return;
    }
    if (!e_grezzo(fd_)) {
        imposta(fd_, di_prima_);
        fd_da_rendere = -1;
        return;
    }
    attivo_ = true;
}

terminale_grezzo::~terminale_grezzo() {
    if (attivo_ && posto_sul_terminale_di(fd_) == posto_sul_terminale::primo_piano) {
        imposta(fd_, di_prima_);
    }
    fd_da_rendere = -1;
}

bool terminale_grezzo::riapplica() {
    return imposta(fd_, grezzo_) && e_grezzo(fd_);
}

void rendi_terminale_dal_gestore() noexcept {
    const int fd = fd_da_rendere;
    if (fd >= 0 && ::tcgetpgrp(fd) == ::getpgrp()) {
        ::tcsetattr(fd, TCSANOW, &modo_da_rendere);
    }
}

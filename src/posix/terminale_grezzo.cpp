// SPDX-License-Identifier: MIT
#include "terminale_grezzo.h"

#include "segnali_intercettati.h"

#include <unistd.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace {

constexpr tcflag_t ingresso_tolto = BRKINT    // un BREAK non manda SIGINT
                                    | ICRNL   // CR resta CR
                                    | INLCR   // NL resta NL
                                    | IGNCR   // CR non viene scartato
                                    | INPCK   // nessun controllo di parità
                                    | PARMRK  // 0xFF arriva una volta, non raddoppiato in FF FF
                                    | ISTRIP  // l'ottavo bit resta: serve all'UTF-8
                                    | IXON    // Ctrl+S e Ctrl+Q sono tasti, non controllo di flusso
                                    | IXOFF;  // e il terminale non li manda da sé

constexpr tcflag_t locale_tolto = ECHO      // il tasto non compare a video
                                  | ICANON  // niente righe da modificare, niente Invio da aspettare
                                  | IEXTEN  // Ctrl+V e Ctrl+O sono tasti
                                  | ISIG;   // Ctrl+C, Ctrl+Z e Ctrl+\ sono tasti, non segnali

termios in_modo_grezzo(const termios& di_prima) {
    termios grezzo = di_prima;
    grezzo.c_iflag &= ~ingresso_tolto;
    grezzo.c_lflag &= ~locale_tolto;
    grezzo.c_cc[VMIN] = 1;   // read() ritorna appena c'è un byte
    grezzo.c_cc[VTIME] = 0;  // e senza scadenza: i tempi li regola chi legge
    return grezzo;
}

// Campo per campo, velocità comprese; senza memcmp(), per il gestore di un segnale.
bool stesso_modo(const termios& a, const termios& b) noexcept {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag || ::cfgetispeed(&a) != ::cfgetispeed(&b) ||
        ::cfgetospeed(&a) != ::cfgetospeed(&b)) {
        return false;
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return true;
}

// Se il modo di prima va reso al terminale, dato il modo grezzo che l'attesa gli ha messo.
bool va_reso(int fd, const termios& grezzo) noexcept {
    const pid_t servito = ::tcgetpgrp(fd);
    if (servito > 0) {
        return servito == ::getpgrp();
    }
    // Il capo della sessione è finito e il terminale non è più di nessuno (o, per un istante
    // mentre il capo finisce, non serve alcun gruppo), ma si lascia ancora impostare: lo si
    // rende solo se nessuno ne ha cambiato il modo dopo l'attesa.
    termios ora{};
    return ::tcgetattr(fd, &ora) == 0 && stesso_modo(ora, grezzo);
}

// Ciò che serve al gestore di un segnale che chiude il processo, in due copie: si scrive quella
// che il gestore non guarda, poi si dice di guardare quella. Così un gestore che arriva a metà
// di un aggiornamento trova sempre una copia intera.
struct da_rendere {
    termios di_prima;
    termios grezzo;
};
std::array<da_rendere, 2> copie{};
volatile std::sig_atomic_t copia_pubblicata = 0;
volatile std::sig_atomic_t fd_da_rendere = -1;

void pubblica(int fd, const termios& di_prima, const termios& grezzo) {
    const std::sig_atomic_t libera = copia_pubblicata == 0 ? 1 : 0;
    copie[static_cast<std::size_t>(libera)] = {di_prima, grezzo};
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copia_pubblicata = libera;
    fd_da_rendere = fd;
}

// Un processo spostato in background proprio adesso riceve SIGTTOU: la chiamata torna con EINTR
// e il terminale resta a chi ce l'ha. Si riprova solo finché si è in primo piano. Se il modo c'è
// lo dice poi tcgetattr(), non la risposta di qui (vedi e_grezzo()).
void imposta(int fd, const termios& modo) {
    while (::tcsetattr(fd, TCSANOW, &modo) != 0) {
        if (errno != EINTR || posto_sul_terminale_di(fd) != posto_sul_terminale::primo_piano) {
            return;
        }
    }
}

// tcsetattr() riesce anche se ha applicato solo una parte dei cambi, e può fallire su un terminale
// che ha già il modo chiesto: si verifica.
bool e_grezzo(const termios& applicato) {
    return (applicato.c_iflag & ingresso_tolto) == 0 && (applicato.c_lflag & locale_tolto) == 0 &&
           applicato.c_cc[VMIN] == 1 && applicato.c_cc[VTIME] == 0;
}

}  // namespace

posto_sul_terminale posto_sul_terminale_di(int fd) {
    const pid_t servito = ::tcgetpgrp(fd);
    if (servito <= 0) {
        return posto_sul_terminale::assente;  // 0: nessun gruppo, mentre il capo finisce
    }
    return servito == ::getpgrp() ? posto_sul_terminale::primo_piano : posto_sul_terminale::sfondo;
}

terminale_grezzo::terminale_grezzo(int fd, modi_del_terminale& modi) : fd_(fd), modi_(modi) {
    attivo_ = prendi();
    if (!attivo_) {
        fd_da_rendere = -1;
    }
}

terminale_grezzo::~terminale_grezzo() {
    if (attivo_ && va_reso(fd_, *modi_.grezzo)) {  // attivo: il modo grezzo c'è
        imposta(fd_, modi_.di_prima);
    }
    fd_da_rendere = -1;
}

bool terminale_grezzo::riapplica() {
    return prendi();
}

bool terminale_grezzo::prendi() {
    for (;;) {
        // Un SIGSTOP tra tcsetattr() e la verifica lascia il modo a chi ha avuto il terminale
        // nel frattempo: dopo la ripresa lo si riprende da quel modo, invece di arrendersi.
        const std::sig_atomic_t riprese = canale_segnali::riprese();
        termios trovato{};
        if (::tcgetattr(fd_, &trovato) != 0) {
            return false;
        }
        if (!modi_.grezzo || !stesso_modo(trovato, *modi_.grezzo)) {
            modi_.di_prima = trovato;
        }
        const termios grezzo = in_modo_grezzo(modi_.di_prima);
        pubblica(fd_, modi_.di_prima, grezzo);
        // TCSANOW e non TCSAFLUSH: i tasti premuti prima dell'attesa devono restare da leggere.
        imposta(fd_, grezzo);
        termios applicato{};
        if (::tcgetattr(fd_, &applicato) != 0) {
            imposta(fd_, modi_.di_prima);  // il modo grezzo forse c'è già: non lo si lascia
            return false;
        }
        if (e_grezzo(applicato)) {
            modi_.grezzo = applicato;
            pubblica(fd_, modi_.di_prima, applicato);
            return true;
        }
        if (canale_segnali::riprese() == riprese) {
            imposta(fd_, modi_.di_prima);  // il terminale non accetta il modo grezzo
            return false;
        }
    }
}

void rendi_terminale_dal_gestore() noexcept {
    const int fd = fd_da_rendere;
    if (fd < 0) {
        return;
    }
    const da_rendere& copia = copie[copia_pubblicata == 0 ? 0U : 1U];
    if (va_reso(fd, copia.grezzo)) {
        ::tcsetattr(fd, TCSANOW, &copia.di_prima);
    }
}

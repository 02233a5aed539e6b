// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "descrittore.h"
#include "segnali_intercettati.h"
#include "tasto.h"
#include "terminale_grezzo.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <optional>
#include <span>

namespace {

// Durante l'attesa vanno al gestore del canale. I primi chiudono il processo, gli ultimi tre
// (TSTP, TTIN, TTOU) lo fermano: in entrambi i casi solo dopo che il terminale è tornato
// com'era, per la shell che lo riprende.
constexpr std::array segnali_dell_attesa{SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGALRM,
                                         SIGUSR1,   SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ,
                                         SIGVTALRM, SIGPROF, SIGTSTP, SIGTTIN, SIGTTOU};

constexpr std::array segnale_di_ripresa{SIGCONT};

// I byte di un tasto arrivano insieme; uno che tarda più di così è già il tasto seguente.
constexpr suseconds_t attesa_byte_seguente_us = 50'000;

enum class esito {
    tasto,    // un tasto intero è stato letto
    finito,   // il terminale non c'è più, o non si lascia usare: l'attesa finisce
    sfondo,   // il terminale serve un altro gruppo di processi
    segnale,  // un gestore ha annotato un segnale
};

enum class sveglia { byte, scaduta, segnale, errore };

// Aspetta un byte su `fd` o un segnale sulla pipe, senza limite o per il tempo dato.
// select() e non poll(): su macOS poll() non sorveglia i terminali.
sveglia aspetta(int fd, int segnali, bool con_limite) {
    for (;;) {
        fd_set pronti;
        FD_ZERO(&pronti);
        FD_SET(fd, &pronti);
        FD_SET(segnali, &pronti);
        timeval limite{0, attesa_byte_seguente_us};
        const int n = ::select((fd > segnali ? fd : segnali) + 1, &pronti, nullptr, nullptr,
                               con_limite ? &limite : nullptr);
        if (n < 0 && errno == EINTR) {
            continue;  // il gestore ha già scritto sulla pipe: il prossimo giro la vede
        }
        if (n < 0) {
            return sveglia::errore;
        }
        if (n == 0) {
            return sveglia::scaduta;
        }
        return FD_ISSET(segnali, &pronti) ? sveglia::segnale : sveglia::byte;
    }
}

// Legge un tasto intero, byte per byte, senza toccare ciò che viene dopo.
esito leggi_un_tasto(int fd, int segnali) {
    std::array<unsigned char, lunghezza_massima_tasto> ricevuti{};
    std::size_t quanti = 0;
    while (quanti < ricevuti.size()) {
        switch (aspetta(fd, segnali, quanti > 0)) {
            case sveglia::segnale:
                return esito::segnale;
            case sveglia::errore:
                return esito::finito;
            case sveglia::scaduta:
                return esito::tasto;  // nessun altro byte: il tasto è tutto qui
            case sveglia::byte:
                break;
        }
        const ssize_t letti = ::read(fd, &ricevuti[quanti], 1);
        if (letti < 0 && errno == EINTR) {
            continue;
        }
        if (letti <= 0) {
            return esito::finito;  // fine dell'ingresso, aggancio chiuso, errore
        }
        ++quanti;
        if (lunghezza_tasto(std::span<const unsigned char>(ricevuti.data(), quanti))) {
            return esito::tasto;
        }
    }
    return esito::tasto;
}

// Un giro dell'attesa, con i segnali intercettati: prende il terminale se è in primo piano,
// lo mette in modo grezzo, legge e glielo rende. Il modo da rendere si legge una volta sola, la
// prima volta che il terminale è suo.
esito un_giro(int fd, const canale_segnali& canale, std::optional<termios>& di_prima) {
    switch (posto_sul_terminale_di(fd)) {
        case posto_sul_terminale::assente:
            return esito::finito;
        case posto_sul_terminale::sfondo:
            return esito::sfondo;
        case posto_sul_terminale::primo_piano:
            break;
    }
    if (!di_prima) {
        termios modo{};
        if (::tcgetattr(fd, &modo) != 0) {
            return esito::finito;
        }
        di_prima = modo;
    }
    const terminale_grezzo grezzo{fd, *di_prima};
    if (!grezzo.attivo()) {
        // Un SIGTTOU qui vuol dire che nel frattempo il terminale è passato a un altro.
        return canale_segnali::annotati().arresto != 0 ? esito::segnale : esito::finito;
    }
    return leggi_un_tasto(fd, canale.lettura());
}

// Si ferma come il sistema ferma chi legge il terminale dallo sfondo. Falso se non si può: il
// genitore ha ignorato o bloccato SIGTTIN, oppure il gruppo è orfano e il segnale va perso.
bool fermati_in_sfondo(const canale_segnali& canale) {
    struct sigaction azione {};
    sigset_t bloccati{};
    if (::sigaction(SIGTTIN, nullptr, &azione) != 0 || azione.sa_handler != SIG_DFL ||
        ::sigprocmask(SIG_BLOCK, nullptr, &bloccati) != 0 || sigismember(&bloccati, SIGTTIN)) {
        return false;
    }
    canale.azzera();
    ::kill(0, SIGTTIN);
    // Chi è stato fermato davvero riprende solo con SIGCONT, che il gestore annota.
    return canale_segnali::annotati().ripresa;
}

}  // namespace

void attendi_tasto() {
    const descrittore console{::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC)};
    const canale_segnali canale;
    if (!console.valido() || !canale.valido() || console.fd() >= FD_SETSIZE ||
        canale.lettura() >= FD_SETSIZE) {
        return;
    }
    // Per tutta l'attesa, anche da fermo: dice se un arresto ha fermato davvero il processo.
    const segnali_intercettati ripresa{segnale_di_ripresa};
    std::optional<termios> di_prima;
    for (;;) {
        canale.azzera();
        esito com_e = esito::finito;
        {
            const segnali_intercettati intercettati{segnali_dell_attesa};
            com_e = un_giro(console.fd(), canale, di_prima);
        }
        // Terminale e azioni dei segnali sono di nuovo quelli di prima: ora il segnale fa ciò
        // che doveva, e l'attesa ricomincia da capo quando il processo riprende.
        const segnali_annotati arrivati = canale_segnali::annotati();
        if (arrivati.fine != 0) {
            // Se il processo aveva un gestore suo, raise() ritorna e l'attesa è finita.
            static_cast<void>(std::raise(arrivati.fine));
            return;
        }
        if (arrivati.arresto != 0) {
            static_cast<void>(std::raise(arrivati.arresto));
            continue;
        }
        if (com_e == esito::sfondo) {
            if (!fermati_in_sfondo(canale)) {
                return;
            }
            continue;
        }
        if (com_e != esito::segnale) {
            return;  // il tasto, o un terminale che non c'è più
        }
        // Solo SIGCONT, per esempio dopo un SIGSTOP: si riprende il terminale.
    }
}

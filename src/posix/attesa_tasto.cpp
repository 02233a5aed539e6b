// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "descrittore.h"
#include "elenco_segnali.h"
#include "lettore_tasto.h"
#include "segnali_intercettati.h"
#include "sveglia.h"
#include "terminale_grezzo.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <vector>

namespace {

using orologio = std::chrono::steady_clock;

// I byte di un tasto arrivano insieme; uno che tarda più di così è già il tasto seguente.
constexpr std::chrono::milliseconds attesa_byte_seguente{50};

constexpr std::array segnale_di_ripresa{SIGCONT};

enum class esito {
    tasto,    // un tasto intero è stato letto: l'attesa è finita
    finito,   // il terminale non c'è più, o non si lascia usare: l'attesa finisce
    sfondo,   // il terminale serve un altro gruppo di processi
    arresto,  // un segnale di arresto: il processo si ferma, dopo aver reso il terminale
};

esito secondo_il_posto(int fd) {
    return posto_sul_terminale_di(fd) == posto_sul_terminale::sfondo ? esito::sfondo
                                                                     : esito::finito;
}

// Con il terminale grezzo, legge byte per byte finché il tasto è intero. Una ripresa che non
// segue un arresto (SIGCONT da `bg` o da `kill -CONT`) non tocca né il tasto a metà né il modo.
esito leggi(int fd, const canale_segnali& canale, terminale_grezzo& grezzo,
            lettore_tasto& lettore) {
    // Un tasto cominciato prima di un arresto ha di nuovo tutto il suo tempo dopo la ripresa.
    auto scadenza = orologio::now() + attesa_byte_seguente;
    for (;;) {
        int ms = -1;
        if (lettore.a_meta()) {
            const auto resta =
                std::chrono::ceil<std::chrono::milliseconds>(scadenza - orologio::now());
            ms = static_cast<int>(resta.count() > 0 ? resta.count() : 0);
        }
        switch (aspetta(fd, canale.lettura(), ms)) {
            case sveglia::segnale:
                canale.svuota();
                if (canale_segnali::arresto() != 0) {
                    return esito::arresto;
                }
                if (canale_segnali::prendi_ripresa()) {
                    if (posto_sul_terminale_di(fd) != posto_sul_terminale::primo_piano ||
                        !grezzo.riapplica()) {
                        return canale_segnali::arresto() != 0 ? esito::arresto
                                                              : secondo_il_posto(fd);
                    }
                    scadenza = orologio::now() + attesa_byte_seguente;  // forse da un SIGSTOP
                }
                continue;
            case sveglia::scaduta:
                return esito::tasto;  // nessun altro byte: il tasto è quanto ricevuto
            case sveglia::errore:
                return esito::finito;
            case sveglia::byte:
                break;
        }
        unsigned char byte = 0;
        const ssize_t letti = ::read(fd, &byte, 1);
        if (letti < 0 && errno == EINTR) {
            continue;  // un segnale: lo dice la pipe
        }
        if (letti <= 0) {
            return esito::finito;  // fine dell'ingresso, aggancio chiuso, errore
        }
        if (lettore.aggiungi(byte)) {
            return esito::tasto;
        }
        scadenza = orologio::now() + attesa_byte_seguente;
    }
}

// Un giro dell'attesa, con gli arresti intercettati: prende il terminale se è in primo piano,
// lo mette in modo grezzo, legge e glielo rende. Il modo da rendere si legge una volta sola, la
// prima volta che il terminale è suo.
esito un_giro(int fd, const canale_segnali& canale, std::optional<termios>& di_prima,
              lettore_tasto& lettore) {
    const segnali_intercettati arresti{segnali_di_arresto, gestione::annota};
    if (posto_sul_terminale_di(fd) != posto_sul_terminale::primo_piano) {
        return secondo_il_posto(fd);
    }
    if (!di_prima) {
        termios modo{};
        if (::tcgetattr(fd, &modo) != 0) {
            return esito::finito;
        }
        di_prima = modo;
    }
    terminale_grezzo grezzo{fd, *di_prima};
    if (!grezzo.attivo()) {
        // Un SIGTTOU qui vuol dire che nel frattempo il terminale è passato a un altro.
        return canale_segnali::arresto() != 0 ? esito::arresto : esito::finito;
    }
    return leggi(fd, canale, grezzo, lettore);
}

// Si ferma come il sistema ferma chi legge il terminale dal background. Falso se non si può: il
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
    return canale_segnali::prendi_ripresa();
}

}  // namespace

void attendi_tasto() {
    const descrittore console{::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC)};
    const canale_segnali canale;
    if (!console.valido() || !canale.valido()) {
        return;
    }
    // Per tutta l'attesa, anche da fermo: la ripresa rimette il modo grezzo, e un segnale che
    // chiude il processo gli lascia prima rendere il terminale.
    const ripresa_sbloccata sbloccata;
    const segnali_intercettati ripresa{segnale_di_ripresa, gestione::annota};
    const std::vector<int> che_chiudono = segnali_che_chiudono();
    const segnali_intercettati chiusure{che_chiudono, gestione::chiude};
    std::optional<termios> di_prima;
    lettore_tasto lettore;
    for (;;) {
        canale.azzera();
        const esito com_e = un_giro(console.fd(), canale, di_prima, lettore);
        // Terminale e azioni degli arresti sono di nuovo quelli di prima: ora l'arresto ferma
        // il processo. Un tasto già letto resta letto: dopo la ripresa l'attesa è finita.
        if (canale_segnali::arresto() != 0) {
            static_cast<void>(std::raise(canale_segnali::arresto()));
            if (com_e == esito::tasto) {
                return;
            }
            continue;  // da capo: il tasto a metà si completa dopo la ripresa
        }
        if (com_e == esito::sfondo) {
            if (!fermati_in_sfondo(canale)) {
                return;
            }
            continue;
        }
        if (com_e != esito::arresto) {
            return;  // il tasto, o un terminale che non c'è più
        }
    }
}

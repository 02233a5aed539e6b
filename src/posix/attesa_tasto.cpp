// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"

#include "arresti_sorvegliati.h"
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
#include <vector>

namespace {

using orologio = std::chrono::steady_clock;

constexpr std::array segnale_di_ripresa{SIGCONT};
constexpr std::array lettura_dallo_sfondo{SIGTTIN};

enum class esito {
    tasto,    // un tasto intero è stato letto: l'attesa è finita
    finito,   // il terminale non c'è più, o non si lascia usare: l'attesa finisce
    sfondo,   // il terminale serve un altro gruppo di processi
    arresto,  // un segnale di arresto: il processo si ferma, dopo aver reso il terminale
};

// Ciò che l'attesa porta con sé da un giro all'altro, attraverso gli arresti.
struct stato_attesa {
    modi_del_terminale modi;
    lettore_tasto lettore;
    // Fin quando un tasto a metà aspetta il suo byte seguente. Il tempo passato da fermi conta:
    // dopo un arresto appartengono al tasto i byte già arrivati, non quelli scritti dopo.
    orologio::time_point scadenza{};
};

// Il terminale dice da sé se scrive in UTF-8: IUTF8, che stty mostra come iutf8, c'è in UTF-8 e
// manca su un terminale a 8 bit (e su qualche emulatore UTF-8). Dove il sistema non ha questo
// flag, UTF-8.
codifica codifica_del_terminale(const termios& modo) {
#if defined(IUTF8)
    return (modo.c_iflag & IUTF8) != 0 ? codifica::utf8 : codifica::secondo_l_arrivo;
#else
    static_cast<void>(modo);
    return codifica::utf8;
#endif
}

// Da una sola lettura del posto, perché la risposta non cambi tra una domanda e l'altra.
esito fuori_dal_primo_piano(posto_sul_terminale posto) {
    return posto == posto_sul_terminale::sfondo ? esito::sfondo : esito::finito;
}

// Con il terminale grezzo, legge byte per byte finché il tasto è intero. Una ripresa che non
// segue un arresto (SIGCONT da `bg` o da `kill -CONT`) non tocca né il tasto a metà, né la sua
// scadenza, né il modo.
// `riprese_viste` è il conto delle riprese da prima che il terminale fosse preso: una ripresa
// arrivata mentre lo si prendeva va trattata come ogni altra.
esito leggi(int fd, const canale_segnali& canale, const arresti_sorvegliati& arresti,
            terminale_grezzo& grezzo, stato_attesa& stato, std::sig_atomic_t riprese_viste) {
    const int sorveglianza = arresti.ogni_quanto_ms();
    for (;;) {
        if (sorveglianza >= 0 && arresti.in_sospeso()) {
            return esito::arresto;
        }
        int ms = -1;
        if (stato.lettore.a_meta()) {
            // Scaduto il tempo si guarda ancora, senza aspettare, se il byte seguente c'è già:
            // un processo che torna in ritardo (un segnale, una macchina carica, un arresto) non
            // sa quando è arrivato, e non lo butta via. Lo stesso fa poll() allo scadere.
            ms = static_cast<int>(quanto_resta(stato.scadenza).count());
        }
        const int attesa = sorveglianza >= 0 && (ms < 0 || ms > sorveglianza) ? sorveglianza : ms;
        switch (aspetta(fd, canale.lettura(), arresti.descrittore(), attesa)) {
            case sveglia::arresto:
                return esito::arresto;
            case sveglia::segnale:
                canale.svuota();
                if (canale_segnali::arresto() != 0) {
                    return esito::arresto;
                }
                if (canale_segnali::riprese() != riprese_viste) {
                    riprese_viste = canale_segnali::riprese();
                    const posto_sul_terminale posto = posto_sul_terminale_di(fd);
                    if (posto == posto_sul_terminale::sfondo) {
                        return esito::sfondo;
                    }
                    // Senza più sessione (il suo capo è finito) il terminale si legge finché
                    // risponde; il modo si rende alla fine, se è ancora quello dell'attesa.
                    if (posto == posto_sul_terminale::primo_piano && !grezzo.riapplica()) {
                        // Un SIGTTOU qui vuol dire che nel frattempo il terminale è passato a
                        // un altro.
                        return arresti.arrivato() ? esito::arresto : esito::finito;
                    }
                }
                continue;
            case sveglia::scaduta:
                if (attesa != ms) {
                    continue;  // solo il momento di chiedere se un arresto è in sospeso
                }
                return esito::tasto;  // nessun altro byte: il tasto è quanto ricevuto
            case sveglia::errore:
                return esito::finito;
            case sveglia::byte:
                break;
        }
        unsigned char byte = 0;
        const ssize_t letti = ::read(fd, &byte, 1);
        if (letti < 0) {  // errno dice qualcosa solo qui
            if (errno == EINTR) {
                continue;  // un segnale: lo dice la pipe
            }
            // Spostato in background, con SIGTTIN in sospeso e non mandato.
            if (errno == EIO && posto_sul_terminale_di(fd) == posto_sul_terminale::sfondo) {
                return esito::sfondo;
            }
        }
        if (letti <= 0) {
            return esito::finito;  // fine dell'ingresso, aggancio chiuso, errore
        }
        const bool altri_arrivati = stato.lettore.conta_l_arrivo(byte) && byte_in_coda(fd);
        if (stato.lettore.aggiungi(byte, altri_arrivati)) {
            return esito::tasto;
        }
        stato.scadenza = orologio::now() + attesa_parte_seguente;
    }
}

// Un giro dell'attesa: prende il terminale se è in primo piano, lo mette in modo grezzo, legge e
// glielo rende.
esito un_giro(int fd, const canale_segnali& canale, const arresti_sorvegliati& arresti,
              stato_attesa& stato) {
    const posto_sul_terminale posto = posto_sul_terminale_di(fd);
    if (posto != posto_sul_terminale::primo_piano) {
        return fuori_dal_primo_piano(posto);
    }
    // Contate da prima del modo grezzo: un SIGSTOP e un SIGCONT tra tcsetattr() e la lettura
    // lasciano il terminale a chi l'ha avuto nel frattempo, e il modo va rimesso.
    const std::sig_atomic_t riprese = canale_segnali::riprese();
    terminale_grezzo grezzo{fd, stato.modi};
    if (!grezzo.attivo()) {
        // Un SIGTTOU qui vuol dire che nel frattempo il terminale è passato a un altro.
        return arresti.arrivato() ? esito::arresto : esito::finito;
    }
    stato.lettore.usa(codifica_del_terminale(stato.modi.di_prima));
    return leggi(fd, canale, arresti, grezzo, stato, riprese);
}

// Si ferma come il sistema ferma chi legge il terminale dal background: il gruppo riceve SIGTTIN
// solo se, quando il segnale è già in sospeso, il terminale serve ancora un altro gruppo. Falso
// se l'attesa deve finire: il genitore ha ignorato o bloccato SIGTTIN, il gruppo è orfano e il
// segnale va perso, o il terminale non c'è più.
bool fermati_in_sfondo(int fd) {
    sigset_t bloccati{};
    if (!azione_predefinita(SIGTTIN) || ::sigprocmask(SIG_BLOCK, nullptr, &bloccati) != 0 ||
        sigismember(&bloccati, SIGTTIN) == 1) {
        return false;
    }
    const std::sig_atomic_t riprese = canale_segnali::riprese();
    {
        const segnali_trattenuti trattenuti{lettura_dallo_sfondo};
        ::kill(0, SIGTTIN);
        const posto_sul_terminale posto = posto_sul_terminale_di(fd);
        if (posto != posto_sul_terminale::sfondo) {
            // Il terminale è tornato al gruppo (un `fg` appena dato) o non c'è più: nessuno del
            // gruppo deve restare fermo per un arresto che non ha più ragione. Un SIGCONT toglie
            // anche l'arresto ancora in sospeso qui, bloccato.
            ::kill(0, SIGCONT);
            return posto == posto_sul_terminale::primo_piano;
        }
    }
    // Qui il processo è stato fermo, e riprende solo con SIGCONT, che il gestore conta.
    return canale_segnali::riprese() != riprese;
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
    stato_attesa stato;
    for (;;) {
        canale.azzera();
        esito com_e = esito::finito;
        bool arresto = false;
        {
            // Ogni giro finisce qui: il terminale è già reso, e se un arresto è arrivato il
            // processo si ferma ora, una volta sola, a meno che un SIGCONT l'abbia annullato.
            const arresti_sorvegliati arresti;
            com_e = un_giro(console.fd(), canale, arresti, stato);
            arresto = arresti.arrivato();
        }
        // Un tasto già letto resta letto: dopo la ripresa l'attesa è finita.
        if (com_e == esito::tasto || com_e == esito::finito) {
            return;
        }
        if (com_e == esito::sfondo && !arresto && !fermati_in_sfondo(console.fd())) {
            return;
        }
        // Da capo: il tasto a metà si completa dopo la ripresa.
    }
}

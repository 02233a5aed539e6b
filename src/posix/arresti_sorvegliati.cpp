// SPDX-License-Identifier: MIT
#include "arresti_sorvegliati.h"

#include "elenco_segnali.h"

#include <unistd.h>

// signalfd c'è solo su Linux; MAGAZZINO_RAMI_ALTRUI fa prendere anche qui la via degli altri
// sistemi, perché la si possa provare.
#if defined(__linux__) && !defined(MAGAZZINO_RAMI_ALTRUI)
#define MAGAZZINO_CON_SIGNALFD 1
#include <sys/signalfd.h>
#endif

namespace {

// Quelli che il sistema tiene in sospeso e ordina da sé con i SIGCONT.
bool si_lascia_in_sospeso(int segnale) {
    return segnale != SIGTTOU;
}

// Quanto tarda al più un arresto dove nessun descrittore lo dice: Ctrl+Z non sembra più lento.
constexpr int sorveglianza_ms = 20;

}  // namespace

arresti_sorvegliati::arresti_sorvegliati() {
    sigemptyset(&in_sospeso_);
    maschera_letta_ = ::sigprocmask(SIG_BLOCK, nullptr, &prima_) == 0;
    if (!maschera_letta_) {
        return;  // nessuna sorveglianza: gli arresti fermano il processo come sempre
    }
    bool qualcuno_in_sospeso = false;
    for (const int segnale : segnali_di_arresto) {
        if (!azione_predefinita(segnale) || sigismember(&prima_, segnale) == 1) {
            continue;
        }
        if (si_lascia_in_sospeso(segnale)) {
            sigaddset(&in_sospeso_, segnale);
            qualcuno_in_sospeso = true;
        } else {
            annotati_.push_back(segnale);
        }
    }
    if (qualcuno_in_sospeso) {
        bloccati_ = ::sigprocmask(SIG_BLOCK, &in_sospeso_, nullptr) == 0;
#if defined(MAGAZZINO_CON_SIGNALFD)
        if (bloccati_) {
            fd_ = ::signalfd(-1, &in_sospeso_, SFD_NONBLOCK | SFD_CLOEXEC);
        }
#endif
    }
    gestori_.emplace(annotati_, gestione::annota);
}

arresti_sorvegliati::~arresti_sorvegliati() {
    if (!maschera_letta_) {
        return;
    }
    // Da qui anche un arresto annotato che arriva resta in sospeso, con gli altri.
    const sigset_t annotati = insieme_di(annotati_);
    ::sigprocmask(SIG_BLOCK, &annotati, nullptr);
    gestori_.reset();
    rimanda_l_annotato();
    if (fd_ >= 0) {
        ::close(fd_);
    }
    ::sigprocmask(SIG_SETMASK, &prima_, nullptr);  // qui il processo si ferma, se deve
}

int arresti_sorvegliati::ogni_quanto_ms() const noexcept {
    return bloccati_ && fd_ < 0 ? sorveglianza_ms : -1;
}

bool arresti_sorvegliati::arrivato() const noexcept {
    return (canale_segnali::arresto() != 0 && !canale_segnali::ripreso_dopo_l_arresto()) ||
           in_sospeso();
}

bool arresti_sorvegliati::in_sospeso() const noexcept {
    sigset_t pendenti;
    if (!bloccati_ || ::sigpending(&pendenti) != 0) {
        return false;
    }
    for (const int segnale : segnali_di_arresto) {
        if (sigismember(&in_sospeso_, segnale) == 1 && sigismember(&pendenti, segnale) == 1) {
            return true;
        }
    }
    return false;
}

// Un arresto annotato, a cui non è seguito SIGCONT, torna al processo come segnale in sospeso.
// kill() e non raise(): raise() blocca tutti i segnali finché dura, e un SIGCONT arrivato in
// quell'intervallo verrebbe tolto dall'arresto stesso senza che il gestore lo veda.
// Il conto delle riprese si prende prima della domanda: un SIGCONT arrivato tra la domanda e il
// conto ha già ripreso il processo, e l'arresto rimandato dopo lo fermerebbe per sempre.
void arresti_sorvegliati::rimanda_l_annotato() noexcept {
    const std::sig_atomic_t riprese = canale_segnali::riprese();
    const int arresto = canale_segnali::arresto();
    if (arresto == 0 || canale_segnali::ripreso_dopo_l_arresto()) {
        return;
    }
    ::kill(::getpid(), arresto);
    if (canale_segnali::riprese() != riprese) {
        scarta_in_sospeso(arresto);  // la ripresa è arrivata tra la domanda e kill()
    }
}

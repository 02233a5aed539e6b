#include "segnali_di_fine.h"

#include <cstddef>

namespace {

volatile std::sig_atomic_t segnale_arrivato = 0;

extern "C" void annota_segnale(int segnale) {
    segnale_arrivato = segnale;
}

}  // namespace

segnali_di_fine::segnali_di_fine() {
    segnale_arrivato = 0;
    sigset_t da_bloccare{};
    sigemptyset(&da_bloccare);
    for (const int segnale : segnali_) {
        sigaddset(&da_bloccare, segnale);
    }
    // Bloccati prima di cambiare i gestori: fino all'attesa nessuno può arrivare a metà.
    sigprocmask(SIG_BLOCK, &da_bloccare, &maschera_precedente_);

    struct sigaction annota {};
    annota.sa_handler = annota_segnale;
    sigfillset(&annota.sa_mask);
    annota.sa_flags = 0;  // niente SA_RESTART: l'attesa deve interrompersi
    for (std::size_t i = 0; i < segnali_.size(); ++i) {
        if (sigaction(segnali_[i], nullptr, &azioni_precedenti_[i]) != 0 ||
            azioni_precedenti_[i].sa_handler == SIG_IGN) {
            continue;
        }
        intercettato_[i] = sigaction(segnali_[i], &annota, nullptr) == 0;
    }
}

segnali_di_fine::~segnali_di_fine() {
    // Prima i gestori di prima, poi la maschera: un segnale ancora in sospeso trova già
    // l'azione originale.
    for (std::size_t i = 0; i < segnali_.size(); ++i) {
        if (intercettato_[i]) {
            sigaction(segnali_[i], &azioni_precedenti_[i], nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &maschera_precedente_, nullptr);
}

int segnali_di_fine::ricevuto() noexcept {
    return segnale_arrivato;
}

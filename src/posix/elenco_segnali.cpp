// SPDX-License-Identifier: MIT
#include "elenco_segnali.h"

#include <algorithm>

namespace {

bool chiude_per_default(int segnale) {
    if (std::find(segnali_di_arresto.begin(), segnali_di_arresto.end(), segnale) !=
        segnali_di_arresto.end()) {
        return false;
    }
    switch (segnale) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCONT:
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
            return false;
        default:
            break;
    }
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
    // Qui SIGIO e SIGINFO (Ctrl+T sul terminale) per default si ignorano; su Linux SIGIO chiude,
    // e SIGINFO, dove c'è, è un altro nome di SIGPWR.
    if (segnale == SIGIO || segnale == SIGINFO) {
        return false;
    }
#endif
    return true;
}

int ultimo_segnale() {
#if defined(SIGRTMAX)
    return SIGRTMAX;
#else
    return NSIG - 1;  // macOS non ha segnali real-time
#endif
}

}  // namespace

std::vector<int> segnali_che_chiudono() {
    std::vector<int> segnali;
    for (int segnale = 1; segnale <= ultimo_segnale(); ++segnale) {
        // I numeri che la libreria C tiene per sé (su Linux quelli tra SIGSYS e SIGRTMIN) non
        // si lasciano intercettare: sigaction() li rifiuta e restano come sono.
        if (chiude_per_default(segnale)) {
            segnali.push_back(segnale);
        }
    }
    return segnali;
}

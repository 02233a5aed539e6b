// SPDX-License-Identifier: MIT
// Su macOS poll() non sorveglia i terminali (risponde POLLNVAL): lì si usa select(), nella forma
// senza limite di FD_SETSIZE che il sistema offre, con insiemi grandi quanto serve.
// MAGAZZINO_RAMI_ALTRUI fa prendere la stessa via altrove, perché la si possa provare: anche
// Linux accetta insiemi oltre FD_SETSIZE, se FD_SET non è quello controllato di _FORTIFY_SOURCE.
#if defined(__APPLE__) || defined(MAGAZZINO_RAMI_ALTRUI)
#define MAGAZZINO_CON_SELECT 1
#define _DARWIN_UNLIMITED_SELECT 1
#endif

#include "sveglia.h"

#include <cerrno>

#if defined(MAGAZZINO_CON_SELECT)
#include <sys/select.h>
#include <sys/time.h>
#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>
#else
#include <poll.h>
#include <array>
#endif

#if defined(MAGAZZINO_CON_SELECT)

namespace {

// Un insieme di descrittori lungo abbastanza per `piu_alto`: FD_SET non ne controlla i limiti
// con _DARWIN_UNLIMITED_SELECT. Mai più corto di un fd_set, che FD_ZERO e select() si aspettano.
struct insieme {
    using parola = std::remove_all_extents_t<decltype(fd_set::fds_bits)>;
    explicit insieme(int piu_alto)
        : parole(std::max(static_cast<std::size_t>(piu_alto) / (sizeof(parola) * 8) + 1,
                          sizeof(fd_set) / sizeof(parola)),
                 0) {}
    fd_set* dati() { return reinterpret_cast<fd_set*>(parole.data()); }
    std::vector<parola> parole;
};

}  // namespace

sveglia aspetta(int terminale, int segnali, int arresti, int ms) {
    static_cast<void>(arresti);  // qui non c'è signalfd: un arresto in sospeso lo chiede l'attesa
    const int piu_alto = std::max(terminale, segnali);
    insieme pronti{piu_alto};
    FD_SET(terminale, pronti.dati());
    FD_SET(segnali, pronti.dati());
    timeval limite{ms / 1000, (ms % 1000) * 1000};
    const int n =
        ::select(piu_alto + 1, pronti.dati(), nullptr, nullptr, ms < 0 ? nullptr : &limite);
    if (n < 0) {
        return errno == EINTR ? sveglia::segnale : sveglia::errore;
    }
    if (n == 0) {
        return sveglia::scaduta;
    }
    return FD_ISSET(segnali, pronti.dati()) ? sveglia::segnale : sveglia::byte;
}

bool byte_in_coda(int terminale) {
    // Un segnale che interrompe la domanda non dice che la coda è vuota: si chiede di nuovo.
    for (;;) {
        insieme pronti{terminale};
        FD_SET(terminale, pronti.dati());
        timeval subito{0, 0};
        const int n = ::select(terminale + 1, pronti.dati(), nullptr, nullptr, &subito);
        if (n >= 0 || errno != EINTR) {
            return n > 0;
        }
    }
}

#else

sveglia aspetta(int terminale, int segnali, int arresti, int ms) {
    // Un descrittore negativo poll() lo salta.
    std::array<pollfd, 3> attese{
        {{terminale, POLLIN, 0}, {segnali, POLLIN, 0}, {arresti, POLLIN, 0}}};
    const int n = ::poll(attese.data(), attese.size(), ms);
    if (n < 0) {
        return errno == EINTR ? sveglia::segnale : sveglia::errore;
    }
    if (n == 0) {
        return sveglia::scaduta;
    }
    if ((attese[2].revents & POLLIN) != 0) {
        return sveglia::arresto;
    }
    if ((attese[1].revents & POLLIN) != 0) {
        return sveglia::segnale;
    }
    if ((attese[0].revents & POLLNVAL) != 0) {
        return sveglia::errore;
    }
    return sveglia::byte;  // anche POLLHUP e POLLERR: read() dirà che il terminale non c'è più
}

bool byte_in_coda(int terminale) {
    // Un segnale che interrompe la domanda non dice che la coda è vuota: si chiede di nuovo.
    for (;;) {
        std::array<pollfd, 1> attesa{{{terminale, POLLIN, 0}}};
        const int n = ::poll(attesa.data(), attesa.size(), 0);
        if (n >= 0 || errno != EINTR) {
            return n > 0 && (attesa[0].revents & POLLIN) != 0;
        }
    }
}

#endif

// SPDX-License-Identifier: MIT
#include "segnali_intercettati.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>

namespace {

volatile std::sig_atomic_t fine_arrivata = 0;
volatile std::sig_atomic_t arresto_arrivato = 0;
volatile std::sig_atomic_t ripresa_arrivata = 0;
volatile std::sig_atomic_t pipe_dei_gestori = -1;

extern "C" void annota_segnale(int segnale) {
    const int errno_di_prima = errno;
    if (segnale == SIGCONT) {
        ripresa_arrivata = 1;
    } else if (segnale == SIGTSTP || segnale == SIGTTIN || segnale == SIGTTOU) {
        arresto_arrivato = segnale;
    } else {
        fine_arrivata = segnale;
    }
    const char sveglia = 0;
    // Con la pipe piena la sveglia c'è già: la scrittura, non bloccante, può fallire.
    static_cast<void>(::write(pipe_dei_gestori, &sveglia, 1));
    errno = errno_di_prima;
}

// Senza pipe2(), che macOS non ha: non bloccante e chiusa a ogni exec.
bool prepara(int fd) {
    const int stato = ::fcntl(fd, F_GETFL);
    return stato >= 0 && ::fcntl(fd, F_SETFL, stato | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

std::array<int, 2> apri_pipe() {
    std::array<int, 2> estremi{-1, -1};
    if (::pipe(estremi.data()) != 0) {
        return {-1, -1};
    }
    if (!prepara(estremi[0]) || !prepara(estremi[1])) {
        ::close(estremi[0]);
        ::close(estremi[1]);
        return {-1, -1};
    }
    return estremi;
}

}  // namespace

canale_segnali::canale_segnali() : canale_segnali(apri_pipe()) {}

canale_segnali::canale_segnali(const std::array<int, 2>& estremi)
    : lettura_(estremi[0]), scrittura_(estremi[1]) {
    pipe_dei_gestori = scrittura_.fd();
    azzera();
}

canale_segnali::~canale_segnali() {
    pipe_dei_gestori = -1;
}

segnali_annotati canale_segnali::annotati() noexcept {
    return {fine_arrivata, arresto_arrivato, ripresa_arrivata != 0};
}

void canale_segnali::azzera() const noexcept {
    fine_arrivata = 0;
    arresto_arrivato = 0;
    ripresa_arrivata = 0;
    std::array<char, 64> scarto{};
    while (lettura_.valido() && ::read(lettura_.fd(), scarto.data(), scarto.size()) > 0) {
    }
}

segnali_intercettati::segnali_intercettati(std::span<const int> segnali)
    : segnali_(segnali.first(std::min(segnali.size(), capienza))) {
    struct sigaction annota {};
    annota.sa_handler = annota_segnale;
    sigfillset(&annota.sa_mask);
    annota.sa_flags = 0;  // niente SA_RESTART: l'attesa deve interrompersi
    for (std::size_t i = 0; i < segnali_.size(); ++i) {
        if (::sigaction(segnali_[i], nullptr, &precedenti_[i]) != 0) {
            continue;
        }
        // SIGCONT fa riprendere il processo anche se ignorato: lo si annota comunque.
        if (precedenti_[i].sa_handler == SIG_IGN && segnali_[i] != SIGCONT) {
            continue;
        }
        cambiato_[i] = ::sigaction(segnali_[i], &annota, nullptr) == 0;
    }
}

segnali_intercettati::~segnali_intercettati() {
    for (std::size_t i = 0; i < segnali_.size(); ++i) {
        if (cambiato_[i]) {
            ::sigaction(segnali_[i], &precedenti_[i], nullptr);
        }
    }
}

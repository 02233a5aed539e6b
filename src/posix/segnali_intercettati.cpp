// SPDX-License-Identifier: MIT
#include "segnali_intercettati.h"

#include "terminale_grezzo.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdint>

namespace {

// Scritte solo dai gestori (tranne l'azzeramento), che non si interrompono l'un l'altro: la
// maschera di ciascuno li blocca tutti.
volatile std::sig_atomic_t arresto_arrivato = 0;
volatile std::sig_atomic_t riprese_arrivate = 0;
volatile std::sig_atomic_t riprese_all_arresto = 0;  // il conto quando arrivò l'arresto
volatile std::sig_atomic_t pipe_dei_gestori = -1;

extern "C" void annota_segnale(int segnale) {
    const int errno_di_prima = errno;
    if (segnale == SIGCONT) {
        // Il conto si confronta solo con un suo valore di prima: dopo il più alto, da capo.
        const std::sig_atomic_t finora = riprese_arrivate;
        riprese_arrivate = finora == SIG_ATOMIC_MAX ? 0 : finora + 1;
    } else {
        riprese_all_arresto = riprese_arrivate;
        arresto_arrivato = segnale;
    }
    const std::array<char, 1> sveglia{};
    // Con la pipe piena la sveglia c'è già: la scrittura, non bloccante, può fallire. Un cast a
    // void non basta a GCC con _FORTIFY_SOURCE: il risultato va preso.
    const ssize_t scritti = ::write(pipe_dei_gestori, sveglia.data(), sveglia.size());
    static_cast<void>(scritti);
    errno = errno_di_prima;
}

// Il processo deve finire per questo stesso segnale, come senza l'attesa: si rende il terminale,
// si rimette l'azione predefinita e lo si rimanda. È bloccato finché il gestore è in corso, e
// arriva appena torna; un errore vero del programma (SIGSEGV, SIGBUS...) lascia così il suo core
// con il punto in cui è avvenuto.
extern "C" void chiudi_per_segnale(int segnale) {
    const int errno_di_prima = errno;
    rendi_terminale_dal_gestore();
    struct sigaction predefinita {};
    predefinita.sa_handler = SIG_DFL;
    sigemptyset(&predefinita.sa_mask);
    ::sigaction(segnale, &predefinita, nullptr);
    static_cast<void>(::raise(segnale));
    errno = errno_di_prima;
}

bool e_predefinita(const struct sigaction& azione) {
    // SA_SIGINFO è int con glibc, unsigned con musl su alcune architetture: lo si porta al tipo di
    // sa_flags, così il confronto non cambia segno con nessuna libreria C.
    constexpr auto con_info = static_cast<decltype(azione.sa_flags)>(SA_SIGINFO);
    return azione.sa_handler == SIG_DFL && (azione.sa_flags & con_info) == 0;
}

// Senza pipe2(), che macOS non ha: non bloccante e chiusa a ogni exec.
bool prepara(int fd) {
    const int stato = ::fcntl(fd, F_GETFL);
    return stato >= 0 && ::fcntl(fd, F_SETFL, stato | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

std::pair<int, int> apri_pipe() {
    std::array<int, 2> estremi{-1, -1};
    if (::pipe(estremi.data()) != 0) {
        return {-1, -1};
    }
    if (!prepara(estremi[0]) || !prepara(estremi[1])) {
        ::close(estremi[0]);
        ::close(estremi[1]);
        return {-1, -1};
    }
    return {estremi[0], estremi[1]};
}

constexpr std::array solo_la_ripresa{SIGCONT};

}  // namespace

canale_segnali::canale_segnali() : canale_segnali(apri_pipe()) {}

canale_segnali::canale_segnali(const std::pair<int, int>& estremi)
    : lettura_(estremi.first), scrittura_(estremi.second) {
    pipe_dei_gestori = scrittura_.fd();
    azzera();
}

canale_segnali::~canale_segnali() {
    pipe_dei_gestori = -1;
}

int canale_segnali::arresto() noexcept {
    return arresto_arrivato;
}

std::sig_atomic_t canale_segnali::riprese() noexcept {
    return riprese_arrivate;
}

bool canale_segnali::ripreso_dopo_l_arresto() noexcept {
    return riprese_arrivate != riprese_all_arresto;
}

void canale_segnali::svuota() const noexcept {
    std::array<char, 64> scarto{};
    while (lettura_.valido() && ::read(lettura_.fd(), scarto.data(), scarto.size()) > 0) {
    }
}

void canale_segnali::azzera() const noexcept {
    arresto_arrivato = 0;
    svuota();
}

bool azione_predefinita(int segnale) noexcept {
    struct sigaction azione {};
    return ::sigaction(segnale, nullptr, &azione) == 0 && e_predefinita(azione);
}

segnali_intercettati::segnali_intercettati(std::span<const int> segnali, gestione come) {
    struct sigaction nuova {};
    nuova.sa_handler = come == gestione::annota ? annota_segnale : chiudi_per_segnale;
    sigfillset(&nuova.sa_mask);  // un gestore alla volta
    nuova.sa_flags = 0;          // niente SA_RESTART: l'attesa deve interrompersi
    precedenti_.reserve(segnali.size());
    for (const int segnale : segnali) {
        struct sigaction prima {};
        if (::sigaction(segnale, nullptr, &prima) != 0) {
            continue;  // un numero che il sistema o la libreria C tengono per sé
        }
        const bool ripresa_ignorata = segnale == SIGCONT && prima.sa_handler == SIG_IGN;
        if ((e_predefinita(prima) || ripresa_ignorata) &&
            ::sigaction(segnale, &nuova, nullptr) == 0) {
            precedenti_.emplace_back(segnale, prima);
        }
    }
}

segnali_intercettati::~segnali_intercettati() {
    for (const auto& [segnale, prima] : precedenti_) {
        ::sigaction(segnale, &prima, nullptr);
    }
}

sigset_t insieme_di(std::span<const int> segnali) noexcept {
    sigset_t insieme;
    sigemptyset(&insieme);
    for (const int segnale : segnali) {
        sigaddset(&insieme, segnale);
    }
    return insieme;
}

ripresa_sbloccata::ripresa_sbloccata() {
    const sigset_t ripresa = insieme_di(solo_la_ripresa);
    sigset_t prima;
    if (::sigprocmask(SIG_UNBLOCK, &ripresa, &prima) == 0) {
        era_bloccata_ = sigismember(&prima, SIGCONT) == 1;
    }
}

ripresa_sbloccata::~ripresa_sbloccata() {
    if (era_bloccata_) {
        const sigset_t ripresa = insieme_di(solo_la_ripresa);
        ::sigprocmask(SIG_BLOCK, &ripresa, nullptr);
    }
}

segnali_trattenuti::segnali_trattenuti(std::span<const int> segnali) {
    const sigset_t da_bloccare = insieme_di(segnali);
    bloccati_ = ::sigprocmask(SIG_BLOCK, &da_bloccare, &prima_) == 0;
}

segnali_trattenuti::~segnali_trattenuti() {
    if (bloccati_) {
        ::sigprocmask(SIG_SETMASK, &prima_, nullptr);
    }
}

void scarta_in_sospeso(int segnale) noexcept {
    // Un segnale in sospeso, anche bloccato, sparisce quando la sua azione diventa SIG_IGN.
    struct sigaction ignora {};
    ignora.sa_handler = SIG_IGN;
    sigemptyset(&ignora.sa_mask);
    struct sigaction prima {};
    if (::sigaction(segnale, &ignora, &prima) == 0) {
        ::sigaction(segnale, &prima, nullptr);
    }
}

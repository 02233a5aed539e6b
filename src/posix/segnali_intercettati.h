// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_SEGNALI_INTERCETTATI_H
#define MAGAZZINO_SEGNALI_INTERCETTATI_H

#include "descrittore.h"

#include <csignal>
#include <span>
#include <utility>
#include <vector>

// Dai gestori all'attesa: un arresto o una ripresa vengono annotati e lasciano un byte su una
// pipe che l'attesa sorveglia accanto al terminale. Così durante la lettura nessun segnale va
// bloccato, e uno che arriva appena prima dell'attesa la sveglia comunque. Le riprese si
// contano: chi decide confronta il conto di prima con quello di adesso, e nessuna va persa tra
// una decisione e l'altra. Ce n'è uno solo per volta.
class canale_segnali {
public:
    canale_segnali();
    ~canale_segnali();
    canale_segnali(const canale_segnali&) = delete;
    canale_segnali& operator=(const canale_segnali&) = delete;
    canale_segnali(canale_segnali&&) = delete;
    canale_segnali& operator=(canale_segnali&&) = delete;

    // I due estremi si fanno insieme: o ci sono tutti e due, o nessuno.
    [[nodiscard]] bool valido() const noexcept { return lettura_.valido(); }
    [[nodiscard]] int lettura() const noexcept { return lettura_.fd(); }
    // Il segnale di arresto arrivato dall'ultimo azzeramento (SIGTSTP, SIGTTIN o SIGTTOU), o 0.
    [[nodiscard]] static int arresto() noexcept;
    // Quanti SIGCONT sono arrivati finora: cambia a ogni ripresa, e non torna mai indietro da sé.
    [[nodiscard]] static std::sig_atomic_t riprese() noexcept;
    // Vero se dopo l'ultimo arresto annotato è arrivato SIGCONT: come il sistema con un arresto
    // ancora in sospeso, la ripresa lo annulla. Ha senso solo se arresto() non è 0.
    [[nodiscard]] static bool ripreso_dopo_l_arresto() noexcept;
    // Toglie dalla pipe i byte arrivati finora.
    void svuota() const noexcept;
    // Li toglie e dimentica l'arresto annotato; il conto delle riprese resta.
    void azzera() const noexcept;

private:
    explicit canale_segnali(const std::pair<int, int>& estremi);
    descrittore lettura_;
    descrittore scrittura_;
};

// Vero se `segnale` ha l'azione predefinita: né un gestore né SIG_IGN. Solo un segnale così
// l'attesa lo intercetta: uno che chi ha lanciato il programma ha ignorato resta ignorato.
bool azione_predefinita(int segnale) noexcept;

// Che cosa fa un segnale intercettato.
enum class gestione {
    annota,  // arresto e ripresa: li annota sul canale
    chiude,  // rende il terminale, se è suo, e lascia che il segnale chiuda il processo
};

// Per la durata del blocco i segnali dati vanno al gestore scelto; all'uscita ciascuno riprende
// l'azione che aveva. Si intercetta solo un segnale con l'azione predefinita: uno ignorato resta
// ignorato (tranne SIGCONT, che fa riprendere il processo anche se ignorato).
class segnali_intercettati {
public:
    segnali_intercettati(std::span<const int> segnali, gestione come);
    ~segnali_intercettati();
    segnali_intercettati(const segnali_intercettati&) = delete;
    segnali_intercettati& operator=(const segnali_intercettati&) = delete;
    segnali_intercettati(segnali_intercettati&&) = delete;
    segnali_intercettati& operator=(segnali_intercettati&&) = delete;

private:
    std::vector<std::pair<int, struct sigaction>> precedenti_;
};

// Per la durata del blocco SIGCONT non è bloccato, anche se il genitore lo aveva bloccato: senza
// il suo gestore l'attesa non saprebbe di essere ripresa. All'uscita torna com'era.
class ripresa_sbloccata {
public:
    ripresa_sbloccata();
    ~ripresa_sbloccata();
    ripresa_sbloccata(const ripresa_sbloccata&) = delete;
    ripresa_sbloccata& operator=(const ripresa_sbloccata&) = delete;
    ripresa_sbloccata(ripresa_sbloccata&&) = delete;
    ripresa_sbloccata& operator=(ripresa_sbloccata&&) = delete;

private:
    bool era_bloccata_ = false;
};

// Per la durata del blocco i segnali dati sono bloccati: uno che arriva resta in sospeso e agisce
// quando il blocco finisce, se nessuno l'ha tolto prima. All'uscita la maschera torna com'era.
class segnali_trattenuti {
public:
    explicit segnali_trattenuti(std::span<const int> segnali);
    ~segnali_trattenuti();
    segnali_trattenuti(const segnali_trattenuti&) = delete;
    segnali_trattenuti& operator=(const segnali_trattenuti&) = delete;
    segnali_trattenuti(segnali_trattenuti&&) = delete;
    segnali_trattenuti& operator=(segnali_trattenuti&&) = delete;

private:
    sigset_t prima_{};
    bool bloccati_ = false;
};

// L'insieme di questi segnali e di nessun altro, per sigprocmask().
sigset_t insieme_di(std::span<const int> segnali) noexcept;

// Toglie `segnale` se è in sospeso, lasciandone poi l'azione com'era. Solo per un segnale che
// non ha un gestore (ignorarlo per un istante non perde nulla che qualcuno aspetti).
void scarta_in_sospeso(int segnale) noexcept;

#endif

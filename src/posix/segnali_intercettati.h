// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_SEGNALI_INTERCETTATI_H
#define MAGAZZINO_SEGNALI_INTERCETTATI_H

#include "descrittore.h"

#include <csignal>
#include <span>
#include <utility>
#include <vector>

// Dai gestori all'attesa: un arresto o una ripresa vengono annotati e lasciano un byte su una
// pipe che l'attesa sorveglia accanto al terminale. Così nessun segnale va mai bloccato, e uno
// che arriva appena prima dell'attesa la sveglia comunque. Ce n'è uno solo per volta.
class canale_segnali {
public:
    canale_segnali();
    ~canale_segnali();
    canale_segnali(const canale_segnali&) = delete;
    canale_segnali& operator=(const canale_segnali&) = delete;
    canale_segnali(canale_segnali&&) = delete;
    canale_segnali& operator=(canale_segnali&&) = delete;

    [[nodiscard]] bool valido() const noexcept { return lettura_.valido() && scrittura_.valido(); }
    [[nodiscard]] int lettura() const noexcept { return lettura_.fd(); }
    // Il segnale di arresto arrivato dall'ultimo azzeramento (SIGTSTP, SIGTTIN o SIGTTOU), o 0.
    [[nodiscard]] static int arresto() noexcept;
    // Vero se è arrivato SIGCONT da quando lo si è chiesto l'ultima volta.
    [[nodiscard]] static bool prendi_ripresa() noexcept;
    // Toglie dalla pipe i byte arrivati finora.
    void svuota() const noexcept;
    // Li toglie e dimentica le note.
    void azzera() const noexcept;

private:
    explicit canale_segnali(const std::pair<int, int>& estremi);
    descrittore lettura_;
    descrittore scrittura_;
};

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

#endif

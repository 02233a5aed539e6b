// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_SEGNALI_INTERCETTATI_H
#define MAGAZZINO_SEGNALI_INTERCETTATI_H

#include "descrittore.h"

#include <array>
#include <csignal>
#include <cstddef>
#include <span>

// Ciò che i gestori hanno annotato dall'ultimo azzeramento.
struct segnali_annotati {
    int fine = 0;          // un segnale la cui azione predefinita chiude il processo, o 0
    int arresto = 0;       // SIGTSTP, SIGTTIN o SIGTTOU, o 0
    bool ripresa = false;  // è arrivato SIGCONT
};

// Dai gestori all'attesa: ogni segnale intercettato viene annotato e lascia un byte su una pipe
// che l'attesa sorveglia accanto al terminale. Così nessun segnale va mai bloccato, e uno che
// arriva appena prima dell'attesa la sveglia comunque. Ce n'è uno solo per volta.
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
    [[nodiscard]] static segnali_annotati annotati() noexcept;
    // Dimentica le note e i byte arrivati finora.
    void azzera() const noexcept;

private:
    explicit canale_segnali(const std::array<int, 2>& estremi);
    descrittore lettura_;
    descrittore scrittura_;
};

// Per la durata del blocco i segnali dati vanno al gestore del canale; all'uscita ciascuno
// riprende l'azione che aveva. Uno che il processo ignorava resta ignorato.
class segnali_intercettati {
public:
    explicit segnali_intercettati(std::span<const int> segnali);
    ~segnali_intercettati();
    segnali_intercettati(const segnali_intercettati&) = delete;
    segnali_intercettati& operator=(const segnali_intercettati&) = delete;
    segnali_intercettati(segnali_intercettati&&) = delete;
    segnali_intercettati& operator=(segnali_intercettati&&) = delete;

private:
    static constexpr std::size_t capienza = 16;
    std::span<const int> segnali_;
    std::array<struct sigaction, capienza> precedenti_{};
    std::array<bool, capienza> cambiato_{};
};

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_ARRESTI_SORVEGLIATI_H
#define MAGAZZINO_ARRESTI_SORVEGLIATI_H

#include "segnali_intercettati.h"

#include <csignal>
#include <optional>
#include <vector>

// Per un giro dell'attesa, i segnali che fermano il processo (SIGTSTP, SIGTTIN, SIGTTOU) non lo
// fermano: arrivano, e l'attesa lo vede. Alla fine del blocco, con il terminale già reso, il
// processo si ferma se uno è arrivato e nessun SIGCONT l'ha annullato dopo.
//
// SIGTSTP e SIGTTIN restano bloccati e in sospeso: è il sistema stesso a ordinarli con i
// SIGCONT, come per ogni processo (una ripresa toglie l'arresto in sospeso), e a fermare il
// processo quando li si sblocca. Un arresto in sospeso lo dice un descrittore dove il sistema lo
// permette (signalfd di Linux); altrove l'attesa lo chiede lei, ogni ogni_quanto_ms(). SIGTTOU
// deve restare libero perché il sistema lo mandi a chi tocca dal background il terminale di un
// altro: un gestore lo annota e alla fine il processo se lo rimanda, e un SIGCONT che arriva nel
// microsecondo in cui lo si rimanda va perso, perché il sistema lo toglie davanti a un arresto.
//
// Si sorveglia solo un segnale con l'azione predefinita e non bloccato da chi ha lanciato il
// programma: uno ignorato resta ignorato, uno bloccato resta bloccato.
class arresti_sorvegliati {
public:
    arresti_sorvegliati();
    ~arresti_sorvegliati();
    arresti_sorvegliati(const arresti_sorvegliati&) = delete;
    arresti_sorvegliati& operator=(const arresti_sorvegliati&) = delete;
    arresti_sorvegliati(arresti_sorvegliati&&) = delete;
    arresti_sorvegliati& operator=(arresti_sorvegliati&&) = delete;

    // Un descrittore che diventa leggibile quando un arresto è in sospeso, o -1.
    [[nodiscard]] int descrittore() const noexcept { return fd_; }
    // Senza quel descrittore, ogni quanti millisecondi l'attesa chiede in_sospeso(); -1 se non
    // serve.
    [[nodiscard]] int ogni_quanto_ms() const noexcept;
    // Vero se un arresto bloccato è in sospeso.
    [[nodiscard]] bool in_sospeso() const noexcept;
    // Vero se un arresto è arrivato e, per quanto se ne sa ora, fermerà il processo alla fine.
    [[nodiscard]] bool arrivato() const noexcept;

private:
    void rimanda_l_annotato() noexcept;

    sigset_t prima_{};           // la maschera di prima, resa alla fine
    sigset_t in_sospeso_{};      // quelli bloccati e sorvegliati con il descrittore
    std::vector<int> annotati_;  // quelli che un gestore annota
    std::optional<segnali_intercettati> gestori_;
    int fd_ = -1;
    bool maschera_letta_ = false;
    bool bloccati_ = false;
};

#endif

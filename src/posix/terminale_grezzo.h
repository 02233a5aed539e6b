// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TERMINALE_GREZZO_H
#define MAGAZZINO_TERMINALE_GREZZO_H

#include <termios.h>
#include <optional>

// Dove sta il processo rispetto al terminale `fd`, che è (o era) il suo terminale di controllo.
enum class posto_sul_terminale {
    primo_piano,  // il suo gruppo di processi è quello che il terminale serve
    sfondo,       // il terminale serve un altro gruppo: toccarlo vorrebbe dire rubarlo
    assente,      // non è più il terminale della sessione (il suo capo è finito), o non risponde
};
posto_sul_terminale posto_sul_terminale_di(int fd);

// I modi che contano per tutta l'attesa, attraverso gli arresti: quello da rendere alla fine e
// quello grezzo che l'attesa ha messo l'ultima volta, come il terminale l'ha applicato.
struct modi_del_terminale {
    termios di_prima{};
    std::optional<termios> grezzo;  // vuoto finché l'attesa non ha mai preso il terminale
};

// Mette il terminale in modo grezzo per la durata del blocco e gli rende poi `di_prima`, ma
// solo se il processo è ancora in primo piano (in background il terminale è di un altro), o se
// il terminale non è più quello della sessione e ha ancora il modo grezzo dell'attesa (nessuno
// l'ha preso dopo). Il modo da rendere si rilegge ogni volta che l'attesa prende il terminale:
// vale l'ultimo `stty` dell'utente, tranne quando ciò che si trova è il modo grezzo dell'attesa
// stessa (un SIGSTOP, dopo il quale nessuno l'ha reso). Se il terminale non accetta il modo
// grezzo resta com'era, e attivo() è falso. Ce n'è uno solo per volta.
class terminale_grezzo {
public:
    terminale_grezzo(int fd, modi_del_terminale& modi);
    ~terminale_grezzo();
    terminale_grezzo(const terminale_grezzo&) = delete;
    terminale_grezzo& operator=(const terminale_grezzo&) = delete;
    terminale_grezzo(terminale_grezzo&&) = delete;
    terminale_grezzo& operator=(terminale_grezzo&&) = delete;

    [[nodiscard]] bool attivo() const noexcept { return attivo_; }
    // Dopo una ripresa: chi ha avuto il terminale nel frattempo può averne cambiato il modo, e
    // allora quello è il modo da rendere. Lo rimette grezzo direttamente, senza passare dal modo
    // da rendere: nemmeno per un istante tornano l'eco o Ctrl+C come segnale.
    bool riapplica();

private:
    bool prendi();
    int fd_;
    modi_del_terminale& modi_;
    bool attivo_ = false;
};

// Per un gestore di segnale, prima che il processo muoia: rende il modo di prima al terminale se
// un terminale_grezzo è in vita e il terminale va reso (come sopra). Solo chiamate
// async-signal-safe.
void rendi_terminale_dal_gestore() noexcept;

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TERMINALE_GREZZO_H
#define MAGAZZINO_TERMINALE_GREZZO_H

#include <termios.h>

// Dove sta il processo rispetto al terminale `fd`, che è il suo terminale di controllo.
enum class posto_sul_terminale {
    primo_piano,  // il suo gruppo di processi è quello che il terminale serve
    sfondo,       // il terminale serve un altro gruppo: toccarlo vorrebbe dire rubarlo
    assente,      // il terminale non risponde più (chiuso, agganciato)
};
posto_sul_terminale posto_sul_terminale_di(int fd);

// Mette il terminale in modo grezzo, a partire da `di_prima`, per la durata del blocco, e gli
// rende poi `di_prima` campo per campo, ma solo se il processo è ancora in primo piano: in
// background il terminale è di un altro. Se il terminale non accetta il modo grezzo resta
// com'era, e attivo() è falso. Ce n'è uno solo per volta.
class terminale_grezzo {
public:
    terminale_grezzo(int fd, const termios& di_prima);
    ~terminale_grezzo();
    terminale_grezzo(const terminale_grezzo&) = delete;
    terminale_grezzo& operator=(const terminale_grezzo&) = delete;
    terminale_grezzo(terminale_grezzo&&) = delete;
    terminale_grezzo& operator=(terminale_grezzo&&) = delete;

    [[nodiscard]] bool attivo() const noexcept { return attivo_; }
    // Dopo una ripresa: chi ha avuto il terminale nel frattempo può averne cambiato il modo.
    // Lo rimette grezzo direttamente, senza passare da `di_prima`: nemmeno per un istante
    // tornano l'eco o Ctrl+C come segnale.
    bool riapplica();

private:
    int fd_;
    const termios& di_prima_;
    termios grezzo_{};
    bool attivo_ = false;
};

// Per un gestore di segnale, prima che il processo muoia: rende `di_prima` al terminale se un
// terminale_grezzo è in vita e il processo è in primo piano. Solo chiamate async-signal-safe.
void rendi_terminale_dal_gestore() noexcept;

#endif

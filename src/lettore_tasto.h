// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_LETTORE_TASTO_H
#define MAGAZZINO_LETTORE_TASTO_H

#include "tasto.h"

#include <array>
#include <cstddef>

// Chi legge un tasto byte per byte. Di certi tasti (Esc da solo, Alt+Esc, un byte che annuncia un
// carattere UTF-8 più lungo) la fine si vede solo dal byte seguente, che è già l'inizio di un
// altro tasto: allora si legge anche quello per intero, così ciò che resta da leggere comincia
// sempre al confine di un tasto. Quel che si è letto resta anche attraverso un arresto.
class lettore_tasto {
public:
    // Aggiunge un byte letto; vero se ora ciò che si è letto finisce con un tasto intero e non
    // c'è altro da leggere.
    bool aggiungi(unsigned char byte) noexcept;
    // Vero se un tasto è cominciato e non è ancora finito: se il byte seguente tarda, il tasto è
    // quanto ricevuto finora.
    [[nodiscard]] bool a_meta() const noexcept { return quanti_ > 0; }

private:
    std::array<unsigned char, lunghezza_massima_tasto> byte_{};  // il tasto non ancora finito
    std::size_t quanti_ = 0;
};

#endif

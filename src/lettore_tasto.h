// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_LETTORE_TASTO_H
#define MAGAZZINO_LETTORE_TASTO_H

#include "tasto.h"

#include <array>
#include <cstddef>

// Come il terminale scrive un carattere dall'80 in su.
enum class codifica {
    utf8,  // lo dice lui (IUTF8): i byte seguenti di un carattere si aspettano come ogni altro
    // Non lo dice. Un terminale a 8 bit (Latin-1) manda la è come il solo byte e8; ma c'è anche chi
    // scrive UTF-8 senza dirlo (st, mlterm). I byte di un carattere UTF-8 arrivano tutti insieme:
    // un byte che ne comincia uno senza altri byte già arrivati dietro di sé è un carattere da sé.
    secondo_l_arrivo,
};

// Chi legge un tasto byte per byte. Di certi tasti (Esc da solo, Alt+Esc, un byte che annuncia un
// carattere UTF-8 più lungo) la fine si vede solo dal byte seguente, che è già l'inizio di un
// altro tasto: allora si legge anche quello per intero, così ciò che resta da leggere comincia
// sempre al confine di un tasto. Quel che si è letto resta anche attraverso un arresto. La
// memoria non cresce con il tasto: di una sequenza di controllo lunga restano l'inizio e l'ultimo
// byte, che bastano a dire dove finisce.
class lettore_tasto {
public:
    // Vale per i byte che arrivano da qui in poi.
    void usa(codifica come) noexcept { codifica_ = come; }
    // Vero se per `byte` conta sapere se dietro di lui ci sono altri byte già arrivati.
    [[nodiscard]] bool conta_l_arrivo(unsigned char byte) const noexcept;
    // Aggiunge un byte letto, e se altri byte erano già arrivati dietro di lui; vero se ora ciò
    // che si è letto finisce con un tasto intero e non c'è altro da leggere.
    bool aggiungi(unsigned char byte, bool altri_arrivati = false) noexcept;
    // Vero se un tasto è cominciato e non è ancora finito: se il byte seguente tarda, il tasto è
    // quanto ricevuto finora.
    [[nodiscard]] bool a_meta() const noexcept { return quanti_ > 0; }

private:
    std::array<unsigned char, byte_tenuti_di_un_tasto> byte_{};  // il tasto non ancora finito
    std::size_t quanti_ = 0;
    codifica codifica_ = codifica::utf8;
};

#endif

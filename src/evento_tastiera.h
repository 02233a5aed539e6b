// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_EVENTO_TASTIERA_H
#define MAGAZZINO_EVENTO_TASTIERA_H

#include <cstdint>

// Un evento di tastiera della console di Windows, ridotto ai campi che contano per l'attesa.
struct evento_tastiera {
    bool premuto = false;              // falso quando il tasto si rilascia
    std::uint16_t tasto_virtuale = 0;  // il codice VK_ del tasto
    char16_t carattere = 0;            // il carattere che produce, 0 se nessuno
    std::uint32_t stato = 0;           // dwControlKeyState: Alt, Ctrl, Shift, ENHANCED_KEY...
};

// Vero per la pressione di un tasto che dà un carattere o di un tasto speciale (frecce, tasti di
// modifica del testo, tastierino numerico, tasti funzione). Falso per un rilascio e per Shift,
// Ctrl, Alt, Bloc Maiusc, Bloc Num e Bloc Scorr premuti da soli.
bool chiude_attesa(const evento_tastiera& evento);

// Vero per Shift, Ctrl, Alt (anche con i codici di lato), Bloc Maiusc, Bloc Num e Bloc Scorr.
bool modificatore_o_blocco(std::uint16_t tasto);

#endif

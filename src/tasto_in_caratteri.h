// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TASTO_IN_CARATTERI_H
#define MAGAZZINO_TASTO_IN_CARATTERI_H

#include "tasto.h"

#include <array>
#include <cstddef>

// Con l'ingresso VT della console di Windows un tasto speciale arriva come più caratteri, uno
// per evento (ESC [ D è la freccia a sinistra). Qui i caratteri di un tasto, in UTF-16 come li dà
// la console, si raccolgono come byte, e lunghezza_tasto() dice quando il tasto è intero, come
// sui terminali. Di una sequenza lunga restano l'inizio e l'ultimo carattere, come sui terminali.
//
// Per ogni carattere dopo il primo chi raccoglie chiede prima finito_prima_di(), e lo aggiunge
// solo se il tasto non era già finito; dopo un aggiungi() vero il tasto è chiuso.
class tasto_in_caratteri {
public:
    // Aggiunge un carattere; vero se con esso il tasto è intero.
    bool aggiungi(char16_t unita) noexcept;
    // Vero se il tasto era già intero senza `unita`, che è allora l'inizio del tasto seguente
    // e non va consumata.
    [[nodiscard]] bool finito_prima_di(char16_t unita) const noexcept;

private:
    std::array<unsigned char, byte_tenuti_di_un_tasto> byte_{};
    std::size_t quanti_ = 0;
    bool alto_ = false;  // l'ultimo è la prima metà di una coppia di surrogati
};

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_ATTESA_TASTO_H
#define MAGAZZINO_ATTESA_TASTO_H

#include <chrono>

// Le parti di un tasto (i byte sui terminali, i caratteri sulla console di Windows) arrivano
// insieme; una che tarda più di così dall'ultima è già il tasto seguente.
inline constexpr std::chrono::milliseconds attesa_parte_seguente{50};

// Aspetta che si prema un tasto sulla console stessa, non sullo standard input. Senza console,
// o con una console che non si lascia mettere in modo grezzo, ritorna subito.
void attendi_tasto();

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_ATTESA_TASTO_H
#define MAGAZZINO_ATTESA_TASTO_H

// Aspetta che si prema un tasto sulla console stessa, non sullo standard input. Senza console,
// o con una console che non si lascia mettere in modo grezzo, ritorna subito.
void attendi_tasto();

#endif

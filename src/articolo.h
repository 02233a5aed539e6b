// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_ARTICOLO_H
#define MAGAZZINO_ARTICOLO_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

// Un articolo in magazzino: il nome e i pezzi disponibili.
struct articolo {
    std::string nome;
    std::int32_t pezzi;
};

// La tabella ha sempre esattamente tre articoli, alle posizioni 0, 1 e 2.
using tabella_articoli = std::array<articolo, 3>;

// Scrive nome e pezzi alla posizione data (0, 1 o 2: non viene controllata).
void carica_articolo(tabella_articoli& tabella, std::string nome, std::int32_t pezzi,
                     std::size_t posizione);

// Una riga per articolo, "nome   pezzi", ognuna mandata subito a video.
void stampa_articoli(const tabella_articoli& tabella, std::ostream& uscita = std::cout);

// L'ultimo articolo che si chiama esattamente `parola`; nome vuoto e 0 pezzi se nessuno.
articolo cerca_articolo(const tabella_articoli& tabella, std::string parola);

#endif

// SPDX-License-Identifier: MIT
#include "articolo.h"

#include <algorithm>
#include <utility>

void carica_articolo(tabella_articoli& tabella, std::string nome, std::int32_t pezzi,
                     std::size_t posizione) {
    articolo& voce = tabella[posizione];
    voce.nome = std::move(nome);
    voce.pezzi = pezzi;
}

void stampa_articoli(const tabella_articoli& tabella, std::ostream& uscita) {
    for (const articolo& voce : tabella) {
        uscita << voce.nome << "   " << voce.pezzi << std::endl;
    }
}

// La parola arriva per valore come ogni testo della tabella: chi non la usa più la cede con
// std::move, e qui diventa il nome del risultato senza copiare nulla.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
articolo cerca_articolo(const tabella_articoli& tabella, std::string parola) {
    // Vince l'ultima corrispondenza: si cerca dal fondo.
    const auto trovato =
        std::find_if(tabella.rbegin(), tabella.rend(),
                     [&parola](const articolo& voce) { return voce.nome == parola; });
    articolo risultato{};
    if (trovato != tabella.rend()) {
        // Il nome trovato è uguale byte per byte alla parola: basta prendere quella, che può
        // essere lunga quanto l'intero ingresso.
        risultato.nome = std::move(parola);
        risultato.pezzi = trovato->pezzi;
    }
    return risultato;
}

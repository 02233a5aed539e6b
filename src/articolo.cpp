#include "articolo.h"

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

articolo cerca_articolo(const tabella_articoli& tabella, std::string parola) {
    // Si scorre tutta la tabella e vince l'ultima corrispondenza; il nome si copia una volta
    // sola, alla fine, perché può essere lungo quanto l'intero ingresso.
    const articolo* trovato = nullptr;
    for (const articolo& voce : tabella) {
        if (voce.nome == parola) {
            trovato = &voce;
        }
    }
    articolo risultato{};
    if (trovato != nullptr) {
        risultato = *trovato;
    }
    return risultato;
}

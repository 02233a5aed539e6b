// SPDX-License-Identifier: MIT
#include "dialogo.h"

#include "articolo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

void esegui_dialogo(std::istream& ingresso, std::ostream& uscita,
                    const std::function<void()>& attendi_tasto) {
    tabella_articoli tabella{};
    std::string nome_risultato;
    std::string parola;
    // Parte da 0: se la prima lettura fallisce resta questo, mai un valore indefinito.
    std::int32_t quantita = 0;
    std::int32_t pezzi_risultato = 0;

    for (std::size_t posizione = 0; posizione < tabella.size(); ++posizione) {
        ingresso >> parola >> quantita;
        carica_articolo(tabella, parola, quantita, posizione);
    }
    stampa_articoli(tabella, uscita);

    uscita << "Fornisci nome di un articolo:  " << std::flush;
    ingresso >> parola;
    {
        // La parola non serve più dopo la ricerca: la si cede invece di copiarla.
        articolo trovato = cerca_articolo(tabella, std::move(parola));
        nome_risultato = std::move(trovato.nome);
        pezzi_risultato = trovato.pezzi;
    }

    uscita << "L'articolo  " << nome_risultato << "  ha   " << pezzi_risultato
           << " pezzi in magazzino" << std::flush;
    attendi_tasto();
}

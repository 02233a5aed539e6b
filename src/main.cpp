// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"
#include "dialogo.h"

#include <iostream>

namespace {

void segnala_errore_di_scrittura() {
    std::cerr << "magazzino: errore di scrittura sullo standard output\n";
}

}  // namespace

int main() {
    // Gli stream del C++ non passano da stdio: si legge a blocchi e non carattere per carattere.
    std::ios::sync_with_stdio(false);
    // Parole e numeri si leggono nel locale "C" qualunque cosa dica l'ambiente: il programma non
    // chiama mai std::locale::global(), e gli stream partono dal locale classico.

    bool segnalato = false;
    esegui_dialogo(std::cin, std::cout, [&segnalato] {
        // La risposta è già stata scaricata: se non è arrivata, lo si dice prima dell'attesa,
        // perché chi guarda uno schermo vuoto sappia perché.
        if (!std::cout) {
            segnala_errore_di_scrittura();
            segnalato = true;
        }
        attendi_tasto();
    });

    std::cout.flush();
    if (!std::cout) {
        if (!segnalato) {
            segnala_errore_di_scrittura();
        }
        return 1;
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#include "attesa_tasto.h"
#include "dialogo.h"
#include "opzioni.h"
#include "uscita_sorvegliata.h"

#include <cstddef>
#include <iostream>
#include <span>

namespace {

void segnala_errore_di_scrittura() {
    std::cerr << "magazzino: errore di scrittura sullo standard output\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<const char* const> argomenti(argv + (argc > 0 ? 1 : 0),
                                                 argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);

    // Gli stream del C++ non passano da stdio: si legge a blocchi e non carattere per carattere.
    std::ios::sync_with_stdio(false);
    // Parole e numeri si leggono nel locale "C" qualunque cosa dica l'ambiente: il programma non
    // chiama mai std::locale::global(), e gli stream partono dal locale classico.

    {
        // Il primo errore di scrittura si dice quando avviene: chi scrive il dialogo sul
        // terminale non deve arrivare in fondo davanti a uno schermo vuoto per saperlo.
        const uscita_sorvegliata uscita{std::cout, segnala_errore_di_scrittura};
        switch (richiesta_da(argomenti)) {
            case richiesta::aiuto:  // il testo e nient'altro, né letture né attesa
                std::cout << testo_di_aiuto();
                break;
            case richiesta::versione:
                std::cout << testo_della_versione();
                break;
            case richiesta::dialogo:
                esegui_dialogo(std::cin, std::cout, attendi_tasto);
                break;
        }
        std::cout.flush();
    }
    return std::cout ? 0 : 1;
}

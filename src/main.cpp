#include "attesa_tasto.h"
#include "dialogo.h"

#include <iostream>

int main() {
    // Gli stream del C++ non passano da stdio: si legge a blocchi e non carattere per carattere.
    std::ios::sync_with_stdio(false);
    // Parole e numeri si leggono nel locale "C" qualunque cosa dica l'ambiente: il programma non
    // chiama mai std::locale::global(), e gli stream partono dal locale classico.

    esegui_dialogo(std::cin, std::cout, attendi_tasto);

    std::cout.flush();
    if (!std::cout) {
        std::cerr << "magazzino: errore di scrittura sullo standard output\n";
        return 1;
    }
    return 0;
}

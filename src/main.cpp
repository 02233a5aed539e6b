#include "attesa_tasto.h"
#include "dialogo.h"

#include <iostream>
#include <locale>

int main() {
    // Gli stream del C++ non passano da stdio: si legge a blocchi e non carattere per carattere.
    std::ios::sync_with_stdio(false);
    // Parole e numeri si leggono sempre allo stesso modo, qualunque locale dica l'ambiente.
    std::cin.imbue(std::locale::classic());
    std::cout.imbue(std::locale::classic());

    esegui_dialogo(std::cin, std::cout, attendi_tasto);

    std::cout.flush();
    if (!std::cout) {
        std::cerr << "magazzino: errore di scrittura sullo standard output\n";
        return 1;
    }
    return 0;
}

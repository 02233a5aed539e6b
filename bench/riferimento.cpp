// SPDX-License-Identifier: MIT
// Il riferimento delle misure: legge le stesse sette parole con std::cin non sincronizzato con
// stdio, cerca la parola fra i tre nomi e stampa il minimo. Niente tabella, niente attesa.
#include <cstddef>
#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    std::string nomi[3];
    int pezzi[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        std::cin >> nomi[i] >> pezzi[i];
    }
    std::string parola;
    std::cin >> parola;
    int trovati = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (nomi[i] == parola) {
            trovati = pezzi[i];
        }
    }
    std::cout << parola.size() << ' ' << trovati << '\n';
    return 0;
}

// SPDX-License-Identifier: MIT
#include "conteggio.h"

void aggiungi_uno(int& quante) {
    ++quante;
}

void conta(const std::string& parola, conteggio& c) {
    if (parola.empty()) {
        aggiungi_uno(c.vuote);  // il ramo che il test non prova mai
    } else {
        aggiungi_uno(c.piene);
    }
}

int assoluto(int x) {
    return x < 0 ? -x : x;  // con <= o con < 1, per 0 dà ancora 0: due mutanti equivalenti
}

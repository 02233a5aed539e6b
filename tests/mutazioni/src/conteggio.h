// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Tallies empty and non-empty words in a struct the caller owns.
struct conteggio {
    int vuote = 0;
    int piene = 0;
};

void aggiungi_uno(int& quante);
void conta(const std::string& parola, conteggio& c);
int assoluto(int x);

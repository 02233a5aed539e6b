// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_COMUNE_H
#define MAGAZZINO_TEST_COMUNE_H

#include <termios.h>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

// Ciò che hanno in comune i test che lanciano il programma costruito come processo figlio, su
// uno pseudo-terminale o come lavoro di una shell.

// Ogni attesa ha un limite: un figlio che non finisce in tempo viene ucciso, e il test fallisce
// invece di restare appeso.
inline constexpr std::chrono::seconds limite_attesa{10};

inline const std::string ingresso_consueto = "viti 100 dadi 250 bulloni 40 dadi\n";
inline const std::string risposta_consueta = "L'articolo  dadi  ha   250 pezzi in magazzino";

// Vero appena `vero_ora()` lo è, falso se non lo diventa entro il limite.
template <typename condizione>
bool entro_il_limite(condizione vero_ora) {
    const auto scadenza = std::chrono::steady_clock::now() + limite_attesa;
    while (!vero_ora()) {
        if (std::chrono::steady_clock::now() >= scadenza) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Tutti i campi di due modi del terminale, velocità comprese.
bool stesso_modo(const termios& a, const termios& b);
// Uno stato di waitpid() in parole: uscito, finito per un segnale, fermo.
std::string descrivi(int stato);
termios modo_di(int fd);
void scrivi_tutto(int fd, std::string_view testo);
// Legge ciò che c'è entro `ms`; falso a fine file o a scadenza.
bool leggi_un_po(int fd, std::string& dove, int ms);

// L'ultimo passo di un figlio già preparato: senza core (i segnali mandati apposta non devono
// lasciarne), senza segnali bloccati ereditati dal test, poi il programma costruito.
[[noreturn]] void esegui_programma();

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_ELENCO_SEGNALI_H
#define MAGAZZINO_ELENCO_SEGNALI_H

#include <array>
#include <csignal>
#include <vector>

// I segnali che fermano il processo e che si possono intercettare.
inline constexpr std::array segnali_di_arresto{SIGTSTP, SIGTTIN, SIGTTOU};

// Ogni segnale che su questo sistema, con l'azione predefinita, chiude il processo (con o senza
// core): dal primo all'ultimo numero, real-time compresi, tolti quelli che per default si
// ignorano, fermano o fanno riprendere, e KILL e STOP, che nessuno può intercettare.
std::vector<int> segnali_che_chiudono();

#endif

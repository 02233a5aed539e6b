// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TASTO_H
#define MAGAZZINO_TASTO_H

#include <cstddef>
#include <optional>
#include <span>

// Il più lungo tasto che un terminale manda: ESC (Alt) più una sequenza di controllo lunga al
// massimo `lunghezza_massima_sequenza` byte.
inline constexpr std::size_t lunghezza_massima_sequenza = 32;
inline constexpr std::size_t lunghezza_massima_tasto = 1 + lunghezza_massima_sequenza;

// Quanti dei primi byte di `byte` formano un tasto intero: un byte, un carattere UTF-8,
// la sequenza di un tasto speciale (ESC [ ..., ESC O ..., ESC [ [ x), oppure ESC seguito da
// uno di questi (Alt+tasto). Vuoto se `byte` è solo l'inizio di un tasto più lungo: chi legge
// aspetta altri byte, e se non arrivano il tasto è quanto ricevuto finora.
// Il risultato non supera mai byte.size() e non cambia se si aggiungono byte in coda.
std::optional<std::size_t> lunghezza_tasto(std::span<const unsigned char> byte);

#endif

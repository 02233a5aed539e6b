// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TASTO_H
#define MAGAZZINO_TASTO_H

#include <cstddef>
#include <optional>
#include <span>

// Quanti dei primi byte di `byte` formano un tasto intero: un byte, un carattere UTF-8, la
// sequenza di un tasto speciale (ESC [ ..., ESC O ..., ESC [ [ A-E) lunga quanto serve fino al suo
// byte finale, oppure ESC seguito da uno di questi (Alt+tasto). Vuoto se `byte` è solo l'inizio
// di un tasto più lungo: chi legge aspetta altri byte, e se non arrivano il tasto è quanto
// ricevuto finora. Il risultato non supera mai byte.size() e non cambia se si aggiungono byte in
// coda.
std::optional<std::size_t> lunghezza_tasto(std::span<const unsigned char> byte);

// Quanti byte di un tasto a metà chi legge tiene in memoria. Solo una sequenza di controllo può
// essere più lunga: i suoi byte di mezzo (parametri e intermedi) non decidono dove finisce, e chi
// legge può scartarli.
inline constexpr std::size_t byte_tenuti_di_un_tasto = 33;

// Un byte che lunghezza_tasto() prende sempre per un carattere da sé (una continuazione
// spaiata): chi deve solo sapere dove finisce un tasto lo mette al posto di un carattere intero.
inline constexpr unsigned char carattere_da_se = 0x80;

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_OPZIONI_H
#define MAGAZZINO_OPZIONI_H

#include <span>
#include <string_view>

// Che cosa chiede la riga di comando. Il dialogo non usa argomenti: si riconoscono solo -h,
// --help e --version, che nessuno passa per avere il dialogo; ogni altro argomento si ignora.
enum class richiesta { dialogo, aiuto, versione };

// Decide il primo tra -h, --help e --version che compare negli argomenti (il nome del programma
// escluso).
richiesta richiesta_da(std::span<const char* const> argomenti);

// I testi di --help e --version, con l'a capo finale.
std::string_view testo_di_aiuto();
std::string_view testo_della_versione();

#endif

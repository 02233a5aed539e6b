// SPDX-License-Identifier: MIT
#include "opzioni.h"

#include <string_view>

#ifndef MAGAZZINO_VERSIONE
#error "MAGAZZINO_VERSIONE viene da CMake"
#endif

// Scans from left to right and returns at the first match, so "x --version -h" gives versione: x
// is skipped and -h is never reached. An empty span falls through to dialogo.
richiesta richiesta_da(std::span<const char* const> argomenti) {
    for (const char* argomento : argomenti) {
        // The view makes == compare the text, where two char pointers would compare addresses. The
        // whole argument must match, so "--helpx" is ignored. The pointer must not be null,
        // because the view measures its length.
        const std::string_view a{argomento};
        if (a == "--help" || a == "-h") {
            return richiesta::aiuto;
        }
        if (a == "--version") {
            return richiesta::versione;
        }
    }
    return richiesta::dialogo;
}

// Solo ASCII: la console di Windows mostra i byte con la sua code page, non in UTF-8.
std::string_view testo_di_aiuto() {
    // Adjacent literals join into one with static storage, so the returned view stays valid after
    // the call.
    return "Uso: magazzino [-h | --help | --version]\n"
           "\n"
           "Legge dallo standard input il nome e il numero di pezzi di tre articoli,\n"
           "senza chiedere nulla, li elenca, chiede il nome di un articolo e risponde\n"
#if defined(_WIN32)
           "con quanti pezzi ce ne sono. Poi aspetta un tasto sulla console e finisce.\n"
#else
           "con quanti pezzi ce ne sono. Poi aspetta un tasto sul terminale e finisce.\n"
#endif
           "Un nome e' una parola sola; i pezzi, un numero intero come 100 o -3:\n"
           "altro al posto di un numero ferma tutte le letture seguenti.\n"
           "\n"
           "  -h, --help  mostra questo aiuto ed esce\n"
           "  --version   mostra la versione ed esce\n"
           "\n"
           "Ogni altro argomento viene ignorato.\n"
#if defined(_WIN32)
           "Tutti i particolari sono in manuale.html, accanto al programma.\n";
#else
           "Tutti i particolari: man magazzino, o dalla cartella dei sorgenti\n"
           "  LC_ALL=C.UTF-8 man -l man/magazzino.1\n";
#endif
}

std::string_view testo_della_versione() {
    // The macro must expand to a string literal, or it could not join the text on either side.
    return "magazzino " MAGAZZINO_VERSIONE
           "\n"
           "Software libero con licenza MIT.\n";
}

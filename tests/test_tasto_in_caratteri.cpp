// SPDX-License-Identifier: MIT
#include "tasto_in_caratteri.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using casi::PrintTo;

// Come fa l'attesa di Windows con l'ingresso VT: il primo carattere chiude l'attesa, i seguenti
// si guardano prima di consumarli. Ritorna quanti caratteri dell'ingresso ha consumato.
std::size_t consumati(const std::u16string& caratteri) {
    tasto_in_caratteri tasto;
    std::size_t i = 0;
    if (tasto.aggiungi(caratteri.at(i++))) {
        return i;
    }
    while (i < caratteri.size()) {
        if (tasto.finito_prima_di(caratteri[i])) {
            return i;
        }
        if (tasto.aggiungi(caratteri[i++])) {
            return i;
        }
    }
    return i;  // non arriva altro: il tasto è ciò che c'è
}

struct caso_caratteri {
    const char* nome;
    std::u16string tasto;
    std::u16string dopo;  // arriva subito dopo: non è del tasto
};

// I parametri di una sequenza più lunga dei byte che se ne tengono.
const std::u16string lunga = [] {
    std::u16string parametri;
    for (std::size_t i = 0; i <= byte_tenuti_di_un_tasto; ++i) {
        parametri += u"1;";
    }
    return parametri;
}();

class TastoInCaratteri : public ::testing::TestWithParam<caso_caratteri> {};

TEST_P(TastoInCaratteri, SoloIlTasto) {
    const caso_caratteri& caso = GetParam();
    EXPECT_EQ(consumati(caso.tasto + caso.dopo), caso.tasto.size()) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    CaratteriVT, TastoInCaratteri,
    ::testing::Values(
        caso_caratteri{"lettera", u"x", u"y"},
        caso_caratteri{"freccia a sinistra", u"\x1b[D", u"z"},
        caso_caratteri{"freccia seguita da freccia", u"\x1b[D", u"\x1b[C"},
        caso_caratteri{"Ctrl+destra", u"\x1b[1;5C", u"z"}, caso_caratteri{"F1", u"\x1bOP", u"z"},
        caso_caratteri{"F5", u"\x1b[15~", u"z"}, caso_caratteri{"Esc da solo", u"\x1b", u""},
        caso_caratteri{"Alt+x", u"\x1bx", u"y"}, caso_caratteri{"e grave", u"\u00e8", u"z"},
        caso_caratteri{"euro seguito da Esc", u"\u20ac", u"\x1b[A"},
        caso_caratteri{"faccina in due surrogati", u"\xd83d\xde00", u"z"},
        caso_caratteri{"Alt+faccina", u"\x1b\xd83d\xde00", u"z"},
        caso_caratteri{"seconda metà sola", u"\xde00", u"z"},
        caso_caratteri{"prima metà sola, poi una lettera", u"\xd83d", u"z"},
        caso_caratteri{"prima metà sola, poi una faccina", u"\xd83d", u"\xd83d\xde00"},
        caso_caratteri{"Ctrl+C", u"\x03", u"z"},
        // Più lunghe di quanto se ne tiene: finiscono comunque al loro byte finale, o prima del
        // carattere che le interrompe.
        caso_caratteri{"sequenza lunga", u"\x1b[" + lunga + u"~", u"z"},
        caso_caratteri{"sequenza lunga interrotta da una e grave", u"\x1b[" + lunga, u"\u00e8"},
        caso_caratteri{"sequenza lunga interrotta da una faccina", u"\x1b[" + lunga,
                       u"\xd83d\xde00"},
        caso_caratteri{"Alt e sequenza lunga", u"\x1b\x1b[" + lunga + u"A", u"z"}),
    nome_caso{});

}  // namespace

// SPDX-License-Identifier: MIT
#include "lettore_tasto.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using casi::PrintTo;

struct caso_lettura {
    const char* nome;
    std::string arrivati;  // i byte, tutti già lì
    std::size_t letti;     // quanti se ne leggono prima che l'attesa finisca; 0: finisce per tempo
};

class Lettura : public ::testing::TestWithParam<caso_lettura> {};

TEST_P(Lettura, FinisceAlConfineDiUnTasto) {
    const caso_lettura& caso = GetParam();
    lettore_tasto lettore;
    std::size_t letti = 0;
    bool finito = false;
    while (!finito && letti < caso.arrivati.size()) {
        finito = lettore.aggiungi(static_cast<unsigned char>(caso.arrivati[letti++]));
    }
    if (caso.letti == 0) {
        EXPECT_FALSE(finito) << caso.nome << ": finisce senza aspettare il byte seguente";
        EXPECT_TRUE(lettore.a_meta()) << caso.nome;
        return;
    }
    EXPECT_TRUE(finito) << caso.nome;
    EXPECT_EQ(letti, caso.letti) << caso.nome;
    EXPECT_FALSE(lettore.a_meta()) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Byte, Lettura,
    ::testing::Values(caso_lettura{"lettera, poi un'altra", "xz", 1},
                      caso_lettura{"freccia, poi una lettera", "\x1b[Az", 3},
                      caso_lettura{"Shift+Home di rxvt, poi una lettera", "\x1b[7$z", 4},
                      caso_lettura{"Alt+Esc, poi una lettera", "\x1b\x1bzq", 3},
                      caso_lettura{"Alt+Esc, poi una freccia", "\x1b\x1b\x1b[Az", 5},
                      caso_lettura{"e grave Latin-1, poi F1", "\xe8\x1bOPz", 4},
                      caso_lettura{"e grave Latin-1, poi una lettera", "\xe8zq", 2},
                      caso_lettura{"e grave Latin-1, poi un'altra", "\xe8\xe8zq", 3},
                      caso_lettura{"Esc, poi Alt+Esc, poi Esc", "\x1b\x1b\x1b\x1b\x1b", 0},
                      caso_lettura{"Esc da solo", "\x1b", 0},
                      caso_lettura{"freccia a meta'", "\x1b[", 0}),
    nome_caso{});

}  // namespace

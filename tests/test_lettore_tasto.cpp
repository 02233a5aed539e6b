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
    codifica come = codifica::utf8;
    // Come arrivano: tutti insieme (ogni byte ha dietro di sé i seguenti), o uno per volta.
    bool insieme = true;
};

class Lettura : public ::testing::TestWithParam<caso_lettura> {};

TEST_P(Lettura, AlConfine) {
    const caso_lettura& caso = GetParam();
    lettore_tasto lettore;
    lettore.usa(caso.come);
    std::size_t letti = 0;
    bool finito = false;
    while (!finito && letti < caso.arrivati.size()) {
        const bool altri_arrivati = caso.insieme && letti + 1 < caso.arrivati.size();
        finito =
            lettore.aggiungi(static_cast<unsigned char>(caso.arrivati[letti++]), altri_arrivati);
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
    ::testing::Values(
        caso_lettura{"lettera, poi un'altra", "xz", 1},
        caso_lettura{"freccia, poi una lettera", "\x1b[Az", 3},
        caso_lettura{"Shift+Home di rxvt, poi una lettera", "\x1b[7$z", 4},
        caso_lettura{"Alt+Esc, poi una lettera", "\x1b\x1bzq", 3},
        caso_lettura{"Alt+Esc, poi una freccia", "\x1b\x1b\x1b[Az", 5},
        caso_lettura{"e grave Latin-1, poi F1", "\xe8\x1bOPz", 4},
        caso_lettura{"e grave Latin-1, poi una lettera", "\xe8zq", 2},
        caso_lettura{"e grave Latin-1, poi un'altra", "\xe8\xe8zq", 3},
        caso_lettura{"Esc, poi Alt+Esc, poi Esc", "\x1b\x1b\x1b\x1b\x1b", 0},
        caso_lettura{"Esc da solo", "\x1b", 0}, caso_lettura{"freccia a meta'", "\x1b[", 0},
        // Una sequenza lunga si consuma fino al byte finale, e non oltre.
        caso_lettura{"CSI di 10000 cifre, poi z", "\x1b[" + std::string(10'000, '9') + "Rz",
                     10'003},
        caso_lettura{"Alt+CSI di 100 cifre, poi z", "\x1b\x1b[" + std::string(100, '9') + "~z",
                     104},
        caso_lettura{"CSI di 100 cifre interrotto da z", "\x1b[" + std::string(100, '9') + "\x01zq",
                     103},
        caso_lettura{"CSI di 10000 cifre a meta'", "\x1b[" + std::string(10'000, '9'), 0},
        // Senza IUTF8: a 8 bit la è è un byte, e ciò che si scrive dopo resta; i
        // byte di un carattere UTF-8 arrivano insieme e restano un tasto solo.
        caso_lettura{"8 bit, e grave poi z", "\xe8zq", 1, codifica::secondo_l_arrivo, false},
        caso_lettura{"8 bit, Alt+e grave poi z", "\x1b\xe8zq", 2, codifica::secondo_l_arrivo,
                     false},
        caso_lettura{"8 bit, e grave poi e grave", "\xe8\xe8z", 1, codifica::secondo_l_arrivo,
                     false},
        caso_lettura{"UTF-8 senza IUTF8, e grave poi z", "\xc3\xa8z", 2,
                     codifica::secondo_l_arrivo},
        caso_lettura{"UTF-8 senza IUTF8, euro poi z", "\xe2\x82\xacz", 3,
                     codifica::secondo_l_arrivo},
        caso_lettura{"UTF-8 senza IUTF8, Alt+e grave", "\x1b\xc3\xa8z", 3,
                     codifica::secondo_l_arrivo},
        // Con IUTF8 il byte che annuncia un carattere più lungo aspetta il seguente.
        caso_lettura{"IUTF8, e grave a 8 bit poi z", "\xe8zq", 2, codifica::utf8, false}),
    nome_caso{});

}  // namespace

// SPDX-License-Identifier: MIT
#include "opzioni.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using casi::PrintTo;

struct caso_riga {
    const char* nome;
    // Holds only what follows the program name: `{"--help"}` must already give `aiuto`, so the
    // first element counts as an argument.
    std::vector<const char*> argomenti;
    richiesta attesa;
};

class RigaDiComando : public ::testing::TestWithParam<caso_riga> {};

TEST_P(RigaDiComando, RiconosceSoloHelpEVersion) {
    const caso_riga& caso = GetParam();
    EXPECT_EQ(richiesta_da(caso.argomenti), caso.attesa) << caso.nome;
}

// Matching is exact and case-sensitive, at any position: `-h` counts but `-H`, `-v` and `--vers`
// fall through to `dialogo`. When two options match, the earlier one decides, so `--version
// --help` gives `versione`.
INSTANTIATE_TEST_SUITE_P(
    Argomenti, RigaDiComando,
    ::testing::Values(caso_riga{"nessuno", {}, richiesta::dialogo},
                      caso_riga{"help", {"--help"}, richiesta::aiuto},
                      caso_riga{"version", {"--version"}, richiesta::versione},
                      caso_riga{"altri ignorati", {"viti", "-x", "--"}, richiesta::dialogo},
                      caso_riga{"h breve", {"-h"}, richiesta::aiuto},
                      caso_riga{"simili ignorati",
                                {"--helpx", "-help", "-H", "--vers", "-v"},
                                richiesta::dialogo},
                      caso_riga{"dopo un altro", {"viti", "--version"}, richiesta::versione},
                      caso_riga{"vale il primo", {"--version", "--help"}, richiesta::versione}),
    nome_caso{});

TEST(Testi, FinisconoAcapoESonoASCII) {
    for (const std::string_view testo : {testo_di_aiuto(), testo_della_versione()}) {
        // Must be fatal, because `back()` on an empty view is undefined behaviour.
        ASSERT_FALSE(testo.empty());
        EXPECT_EQ(testo.back(), '\n');
        for (const char c : testo) {
            // ASCII stops at 0x7F, so a set top bit marks a foreign byte: 0xC3, which starts a
            // UTF-8 è, leaves 0x80 here.
            EXPECT_EQ(static_cast<unsigned char>(c) & 0x80U, 0U) << testo;
        }
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "articolo.h"
#include "schermo.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using casi::PrintTo;

// gtest builds a fresh fixture for each test, so one that overwrites an entry leaves nothing
// behind for the next. "dadi" sits at positions 0 and 2 with 5 and 9 pieces: without that
// duplicate a search could not show which one wins.
class TabellaArticoli : public ::testing::Test {
protected:
    void SetUp() override {
        carica_articolo(tabella, "dadi", 5, 0);
        carica_articolo(tabella, "viti", 7, 1);
        carica_articolo(tabella, "dadi", 9, 2);
    }
    tabella_articoli tabella{};
};

// Position 1 is written twice, by SetUp() and here, and the second load must replace both name and
// count. The neighbours are read back to catch a wrong index; -4 shows that a negative count is
// kept as it is.
TEST_F(TabellaArticoli, CaricareCambiaSoloLaSuaPosizione) {
    carica_articolo(tabella, "bulloni", -4, 1);
    EXPECT_EQ(tabella[0].nome, "dadi");
    EXPECT_EQ(tabella[0].pezzi, 5);
    EXPECT_EQ(tabella[1].nome, "bulloni");
    EXPECT_EQ(tabella[1].pezzi, -4);
    EXPECT_EQ(tabella[2].nome, "dadi");
    EXPECT_EQ(tabella[2].pezzi, 9);
}

// The comparison fixes one flush per row: a missing one would merge two entries of the vector, an
// extra one would add a fourth.
TEST_F(TabellaArticoli, RigaPerRiga) {
    schermo video;
    std::ostream uscita(&video);
    stampa_articoli(tabella, uscita);
    const std::vector<std::string> attesi{
        "dadi   5\n",
        "dadi   5\nviti   7\n",
        "dadi   5\nviti   7\ndadi   9\n",
    };
    EXPECT_EQ(video.a_ogni_flush(), attesi);
}

struct caso_ricerca {
    const char* nome;
    const char* parola;
    // Empty, with 0 pieces, when the search is expected to find nothing.
    const char* nome_trovato;
    std::int32_t pezzi_trovati;
};

// WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class Ricerca : public TabellaArticoli, public ::testing::WithParamInterface<caso_ricerca> {};

TEST_P(Ricerca, NomeEsattoEUltimo) {
    const caso_ricerca& caso = GetParam();
    const articolo trovato = cerca_articolo(tabella, caso.parola);
    EXPECT_EQ(trovato.nome, caso.nome_trovato) << caso.nome;
    EXPECT_EQ(trovato.pezzi, caso.pezzi_trovati) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Casi, Ricerca,
                         ::testing::Values(caso_ricerca{"due dadi, vince l'ultimo", "dadi", "dadi",
                                                        9},
                                           caso_ricerca{"viti", "viti", "viti", 7},
                                           caso_ricerca{"maiuscola", "Viti", "", 0},
                                           caso_ricerca{"solo l'inizio", "vit", "", 0},
                                           caso_ricerca{"spazio dopo", "viti ", "", 0},
                                           caso_ricerca{"spazio prima", " viti", "", 0},
                                           caso_ricerca{"parola vuota", "", "", 0},
                                           caso_ricerca{"assente", "chiodi", "", 0}),
                         nome_caso{});

TEST(Elenco, NomeTreSpaziPezzi) {
    struct caso {
        const char* nome;
        tabella_articoli tabella;
        const char* atteso;
    };
    // An empty name still gets its three spaces, and 1000000 has no thousands separator.
    const std::vector<caso> casi{
        {"consueto",
         {{{"viti", 100}, {"dadi", 250}, {"bulloni", 40}}},
         "viti   100\ndadi   250\nbulloni   40\n"},
        {"negativo e nome vuoto", {{{"a", -3}, {"", 0}, {"b", 7}}}, "a   -3\n   0\nb   7\n"},
        {"limiti a 32 bit",
         {{{"x", INT32_MIN}, {"y", INT32_MAX}, {"z", 1000000}}},
         "x   -2147483648\ny   2147483647\nz   1000000\n"},
    };
    for (const caso& c : casi) {
        std::ostringstream uscita;
        stampa_articoli(c.tabella, uscita);
        EXPECT_EQ(uscita.str(), c.atteso) << c.nome;
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "nome_caso.h"
#include "uscita_sorvegliata.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Un buffer che tiene i primi `posto` byte e rifiuta gli altri, come un disco che si riempie.
class disco : public std::streambuf {
public:
    explicit disco(std::size_t posto) : posto_(posto) {}
    std::string scritto;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || scritto.size() >= posto_) {
            return traits_type::eof();
        }
        scritto.push_back(traits_type::to_char_type(c));
        return c;
    }
    int sync() override { return scritto.size() >= posto_ ? -1 : 0; }

private:
    std::size_t posto_;
};

struct caso_disco {
    const char* nome;
    std::size_t posto;
    int errori_attesi;
    bool a_caratteri;  // ogni riga un carattere alla volta (overflow), non tutta insieme (xsputn)
};

class UscitaSorvegliata : public ::testing::TestWithParam<caso_disco> {};

// Il dialogo scrive riga per riga e scarica dopo ognuna: l'errore si dice alla prima scrittura
// rifiutata e una volta sola, lo stream resta in errore anche dopo, e i byte accettati arrivano.
TEST_P(UscitaSorvegliata, DiceIlPrimoErroreUnaVoltaSola) {
    const caso_disco& caso = GetParam();
    disco d{caso.posto};
    std::ostream stream{&d};
    int errori = 0;
    std::string scritto_quando_detto;
    {
        const uscita_sorvegliata sorvegliata{stream, [&] {
                                                 ++errori;
                                                 scritto_quando_detto = d.scritto;
                                             }};
        for (const std::string riga : {"viti   100\n", "dadi   250\n", "bulloni   40\n"}) {
            if (caso.a_caratteri) {
                for (const char c : riga) {
                    stream.put(c);
                }
            } else {
                stream << riga;
            }
            stream << std::flush;
        }
        EXPECT_EQ(sorvegliata.fallita(), caso.errori_attesi > 0) << caso.nome;
    }
    EXPECT_EQ(errori, caso.errori_attesi) << caso.nome;
    EXPECT_EQ(stream.fail(), caso.errori_attesi > 0) << caso.nome;
    EXPECT_EQ(stream.rdbuf(), &d) << caso.nome << ": lo stream non torna al suo buffer";
    EXPECT_EQ(d.scritto,
              std::string("viti   100\ndadi   250\nbulloni   40\n").substr(0, caso.posto))
        << caso.nome;
    if (caso.errori_attesi > 0) {
        EXPECT_EQ(scritto_quando_detto.size(), caso.posto) << caso.nome << ": detto troppo tardi";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dischi, UscitaSorvegliata,
    ::testing::Values(caso_disco{"pieno dall'inizio", 0, 1, false},
                      caso_disco{"pieno a metà della seconda riga", 15, 1, false},
                      caso_disco{"con posto per tutto", 100, 0, false},
                      caso_disco{"a caratteri, pieno dall'inizio", 0, 1, true},
                      caso_disco{"a caratteri, pieno a metà della seconda riga", 15, 1, true},
                      caso_disco{"a caratteri, con posto per tutto", 100, 0, true}),
    nome_caso{});

// Senza chi avvisare l'errore resta nello stato, e nient'altro.
TEST(UscitaSorvegliata, SenzaChiAvvisare) {
    disco d{0};
    std::ostream stream{&d};
    {
        const uscita_sorvegliata sorvegliata{stream, {}};
        stream << "viti   100\n" << std::flush;
        EXPECT_TRUE(sorvegliata.fallita());
    }
    EXPECT_TRUE(stream.fail());
}

}  // namespace

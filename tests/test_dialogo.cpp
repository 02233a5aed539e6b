// SPDX-License-Identifier: MIT
#include "dialogo.h"
#include "schermo.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using casi::PrintTo;

// The prompt ends with two spaces and no newline, so the answer is expected on the same line.
const std::string domanda = "Fornisci nome di un articolo:  ";

// The count is text, so that a case spells the exact digits it expects; for a name that is not
// found the answer carries an empty name and "0".
std::string risposta(const std::string& nome, const std::string& pezzi) {
    return "L'articolo  " + nome + "  ha   " + pezzi + " pezzi in magazzino";
}

const std::string elenco_consueto = "viti   100\ndadi   250\nbulloni   40\n";

struct caso_dialogo {
    const char* nome;
    std::string ingresso;
    std::string uscita;
};

class Dialogo : public ::testing::TestWithParam<caso_dialogo> {};

// The callback takes the place of the final wait. The counter requires one call in each case, the
// empty input included, so a failed read must not skip it.
TEST_P(Dialogo, ScriveEsattamente) {
    const caso_dialogo& caso = GetParam();
    std::istringstream ingresso(caso.ingresso);
    std::ostringstream uscita;
    int attese = 0;
    esegui_dialogo(ingresso, uscita, [&attese] { ++attese; });
    EXPECT_EQ(uscita.str(), caso.uscita) << caso.nome;
    EXPECT_EQ(attese, 1) << caso.nome;
}

// After a failed read the last name and count stay in use. With "viti 100 dadi" the second count
// is missing: rows two and three become dadi 100, and so does the answer. "M4" read as a count
// gives 0, while 2147483648 gives 2147483647, the nearest limit; both stop further reading, so
// vite and viti fill the later rows. "12abc" is no failure: 12 is the count and abc the next word.
INSTANTIATE_TEST_SUITE_P(
    Ingressi, Dialogo,
    ::testing::Values(
        caso_dialogo{"una riga", "viti 100 dadi 250 bulloni 40 dadi",
                     elenco_consueto + domanda + risposta("dadi", "250")},
        caso_dialogo{"una parola per riga", "viti\n100\ndadi\n250\nbulloni\n40\ndadi\n",
                     elenco_consueto + domanda + risposta("dadi", "250")},
        caso_dialogo{"spazi, tabulazioni e CR LF",
                     "\t viti  100\r\n\r\ndadi\t250 bulloni\n 40\r\n  dadi  ",
                     elenco_consueto + domanda + risposta("dadi", "250")},
        caso_dialogo{"vince il doppione dopo", "viti 100 dadi 250 dadi 40 dadi",
                     "viti   100\ndadi   250\ndadi   40\n" + domanda + risposta("dadi", "40")},
        caso_dialogo{"nessun articolo con quel nome", "viti 100 dadi 250 bulloni 40 Dadi",
                     elenco_consueto + domanda + risposta("", "0")},
        caso_dialogo{"nome di due parole", "vite M4 100 dadi 250 bulloni 40 dadi",
                     "vite   0\nvite   0\nvite   0\n" + domanda + risposta("vite", "0")},
        caso_dialogo{"finisce dopo la terza quantita'", "viti 100 dadi 250 bulloni 40",
                     elenco_consueto + domanda + risposta("bulloni", "40")},
        caso_dialogo{"finisce dopo il secondo nome", "viti 100 dadi\n",
                     "viti   100\ndadi   100\ndadi   100\n" + domanda + risposta("dadi", "100")},
        caso_dialogo{"12abc come quantita'", "viti 12abc 250 bulloni 40 abc",
                     "viti   12\nabc   250\nbulloni   40\n" + domanda + risposta("abc", "250")},
        caso_dialogo{"12abc come terza quantita'", "viti 100 dadi 250 bulloni 12abc dadi",
                     "viti   100\ndadi   250\nbulloni   12\n" + domanda + risposta("", "0")},
        caso_dialogo{"parole dopo quella cercata", "viti 100 dadi 250 bulloni 40 dadi chiodi 7 x",
                     elenco_consueto + domanda + risposta("dadi", "250")},
        caso_dialogo{"ingresso vuoto", "", "   0\n   0\n   0\n" + domanda + risposta("", "0")},
        caso_dialogo{"quantita' oltre il massimo", "viti 2147483648 dadi 250 bulloni 40 dadi",
                     "viti   2147483647\nviti   2147483647\nviti   2147483647\n" + domanda +
                         risposta("viti", "2147483647")},
        caso_dialogo{"quantita' sotto il minimo", "viti 1 dadi -2147483649 bulloni 40 dadi",
                     "viti   1\ndadi   -2147483648\ndadi   -2147483648\n" + domanda +
                         risposta("dadi", "-2147483648")},
        caso_dialogo{"limiti e segni", "a 2147483647 b -2147483648 c +007 c",
                     "a   2147483647\nb   -2147483648\nc   7\n" + domanda + risposta("c", "7")},
        caso_dialogo{"lettere accentate", "perù 3 caffè 5 tè 8 caffè",
                     "perù   3\ncaffè   5\ntè   8\n" + domanda + risposta("caffè", "5")}),
    nome_caso{});

// Un ingresso che consegna un byte alla volta e annota, per ogni byte, che cosa era già a video.
class tastiera_lenta : public std::streambuf {
public:
    tastiera_lenta(std::string testo, const schermo& video)
        : testo_(std::move(testo)), video_(video) {}
    [[nodiscard]] const std::vector<std::string>& a_video_per_byte() const { return a_video_; }

protected:
    // Offers a get area of one byte, so the stream must come back here for the next one; with a
    // larger buffer the snapshots would not tell which byte was being waited for.
    int_type underflow() override {
        // A byte still unread is returned again without a new snapshot, which keeps one snapshot
        // per byte delivered.
        if (gptr() != egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        if (dato_ == testo_.size()) {
            return traits_type::eof();
        }
        a_video_.push_back(video_.visibile());
        // The get area points into testo_, which is not modified after construction, so the
        // pointer stays valid.
        char* byte = testo_.data() + dato_++;
        setg(byte, byte, byte + 1);
        return traits_type::to_int_type(*byte);
    }

private:
    std::string testo_;
    // Held by reference: the schermo must outlive this object.
    const schermo& video_;
    std::size_t dato_ = 0;
    std::vector<std::string> a_video_;
};

TEST(DialogoAVideo, GiaAVideo) {
    const std::string testo = "viti 100 dadi 250 bulloni 40 dadi";
    schermo video;
    std::ostream uscita(&video);
    tastiera_lenta tastiera(testo, video);
    std::istream ingresso(&tastiera);
    std::string a_video_durante_attesa;
    // The snapshot taken inside the callback shows that the answer was flushed before the wait
    // began; reading the screen after esegui_dialogo() returns could not prove it.
    esegui_dialogo(ingresso, uscita, [&] { a_video_durante_attesa = video.visibile(); });

    const std::vector<std::string>& per_byte = tastiera.a_video_per_byte();
    // ASSERT, because the indexes below would run past the end if fewer bytes had been read.
    ASSERT_EQ(per_byte.size(), testo.size());
    // Searching from "40", at index 26, skips the earlier " dadi" at index 8 and gives 28, the
    // space that ends the third count.
    const std::size_t dopo_terza_quantita = testo.find(" dadi", testo.find("40"));
    // That space is included: the number is known to be over once it has been read, so nothing may
    // be visible while bytes 0 to 28 are awaited.
    for (std::size_t i = 0; i <= dopo_terza_quantita; ++i) {
        EXPECT_EQ(per_byte[i], "") << "prima di leggere il byte " << i;
    }
    EXPECT_EQ(per_byte[dopo_terza_quantita + 1], elenco_consueto + domanda)
        << "mentre si aspetta la parola da cercare";
    EXPECT_EQ(a_video_durante_attesa, elenco_consueto + domanda + risposta("dadi", "250"));
}

}  // namespace

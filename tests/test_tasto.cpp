// SPDX-License-Identifier: MIT
#include "tasto.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

namespace {

using casi::PrintTo;

std::optional<std::size_t> lunghezza(const std::string& byte) {
    return lunghezza_tasto(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(byte.data()), byte.size()));
}

struct caso_tasto {
    const char* nome;
    std::string byte;
    std::optional<std::size_t> lunghezza;  // vuoto: servono altri byte
};

class Tasto : public ::testing::TestWithParam<caso_tasto> {};

TEST_P(Tasto, Intero) {
    const caso_tasto& caso = GetParam();
    EXPECT_EQ(lunghezza(caso.byte), caso.lunghezza) << caso.nome;
    if (caso.lunghezza) {
        // Ciò che arriva dopo un tasto completo non ne cambia la lunghezza.
        for (const std::string& dopo :
             {std::string("z"), std::string("\x1b"), std::string("\xc3")}) {
            EXPECT_EQ(lunghezza(caso.byte + dopo), caso.lunghezza)
                << caso.nome << " seguito da altro";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Byte, Tasto,
    ::testing::Values(
        caso_tasto{"niente", "", std::nullopt}, caso_tasto{"lettera", "a", 1},
        caso_tasto{"lettera e la seguente", "ab", 1}, caso_tasto{"Ctrl+C", "\x03", 1},
        caso_tasto{"Invio", "\r", 1}, caso_tasto{"Canc all'indietro", "\x7f", 1},
        caso_tasto{"e grave", "\xc3\xa8", 2}, caso_tasto{"e grave a meta'", "\xc3", std::nullopt},
        caso_tasto{"euro", "\xe2\x82\xac", 3}, caso_tasto{"euro a meta'", "\xe2\x82", std::nullopt},
        caso_tasto{"quattro byte", "\xf0\x9f\x98\x80", 4},
        caso_tasto{"UTF-8 troncato da una lettera",
                   "\xc3"
                   "a",
                   1},
        caso_tasto{"byte di continuazione spaiato", "\x80", 1},
        caso_tasto{"byte mai valido", "\xff", 1},
        caso_tasto{"Esc da solo, per ora", "\x1b", std::nullopt},
        caso_tasto{"freccia su", "\x1b[A", 3}, caso_tasto{"freccia a meta'", "\x1b[", std::nullopt},
        caso_tasto{"Shift+sinistra", "\x1b[1;2D", 6},
        caso_tasto{"Shift+sinistra a meta'", "\x1b[1;2", std::nullopt},
        caso_tasto{"F5", "\x1b[15~", 5}, caso_tasto{"Canc", "\x1b[3~", 4},
        caso_tasto{"F1", "\x1bOP", 3}, caso_tasto{"F1 a meta'", "\x1bO", std::nullopt},
        caso_tasto{"tastierino, Invio", "\x1bOM", 3},
        caso_tasto{"F1 della console Linux", "\x1b[[A", 4},
        caso_tasto{"F1 della console Linux a meta'", "\x1b[[", std::nullopt},
        caso_tasto{"F5 della console Linux", "\x1b[[E", 4},
        caso_tasto{"Ctrl+Shift+F6 di PuTTY SCO, poi z", "\x1b[[z", 3},
        caso_tasto{"Ctrl+Shift+F6 di PuTTY SCO, poi F", "\x1b[[F", 3},
        caso_tasto{"Ctrl+Shift+F6 di PuTTY SCO, poi giu'", "\x1b[[\x1b[B", 3},
        caso_tasto{"Alt+x", "\x1bx", 2}, caso_tasto{"Alt+e grave", "\x1b\xc3\xa8", 3},
        caso_tasto{"Alt+e grave a meta'", "\x1b\xc3", std::nullopt},
        caso_tasto{"Alt+freccia su", "\x1b\x1b[A", 4},
        caso_tasto{"Alt+Esc, poi una lettera", "\x1b\x1bx", 2},
        caso_tasto{"tre Esc", "\x1b\x1b\x1b", 2},
        caso_tasto{"sequenza interrotta da Ctrl+C", "\x1b[1\x03", 3},
        caso_tasto{"Shift+Home di rxvt", "\x1b[7$", 4},
        caso_tasto{"Shift+Home di rxvt a meta'", "\x1b[7", std::nullopt},
        caso_tasto{"Shift+Canc di rxvt", "\x1b[3$", 4},
        caso_tasto{"Ctrl+Home di rxvt", "\x1b[7^", 4},
        caso_tasto{"Ctrl+Shift+Home di rxvt", "\x1b[7@", 4},
        caso_tasto{"Alt+Shift+Home di rxvt", "\x1b\x1b[7$", 5},
        // Le sequenze lunghe arrivano intere fino al byte finale: report del mouse con
        // coordinate grandi, risposte a domande, i protocolli di tastiera più nuovi.
        caso_tasto{"CSI di 40 parametri", "\x1b[" + std::string(40, '1') + "A", 43},
        caso_tasto{"CSI di 10000 cifre a meta'", "\x1b[" + std::string(10'000, '9'), std::nullopt},
        caso_tasto{"CSI di 10000 cifre", "\x1b[" + std::string(10'000, '9') + "R", 10'003},
        caso_tasto{"SS3 lungo", "\x1bO" + std::string(50, ';') + "P", 53},
        caso_tasto{"CSI lungo interrotto da Ctrl+C", "\x1b[" + std::string(50, '1') + "\x03", 52},
        // Decisi: un CSI a 8 bit, da solo o in UTF-8, è un tasto da sé; il report del mouse X10
        // (ESC [ M e tre byte) finisce a M, che sulla console di FreeBSD è F1.
        caso_tasto{"CSI a 8 bit", "\x9b", 1}, caso_tasto{"CSI a 8 bit in UTF-8", "\xc2\x9b", 2},
        caso_tasto{"mouse X10", "\x1b[M !!", 3}),
    nome_caso{});

// Ogni byte iniziale di UTF-8, da C2 a F4, con i byte seguenti che dichiara: qualunque siano le
// continuazioni (80-BF), il carattere intero è un tasto; ogni suo troncamento aspetta il byte
// seguente; un troncamento seguito da ASCII, da un altro byte iniziale o da un byte che non è mai
// una continuazione finisce lì, e il byte estraneo comincia il tasto dopo.
std::size_t dichiarati(int iniziale) {
    return iniziale <= 0xDF ? 2 : iniziale <= 0xEF ? 3 : 4;
}

class Utf8 : public ::testing::TestWithParam<int> {};

TEST_P(Utf8, OgniCarattereEOgniTroncamento) {
    const int iniziale = GetParam();
    const std::size_t n = dichiarati(iniziale);
    // Ogni continuazione al secondo posto; agli altri posti i due estremi e uno in mezzo.
    for (int seconda = 0x80; seconda <= 0xBF; ++seconda) {
        for (const int altre : {0x80, 0xA5, 0xBF}) {
            std::string carattere(1, static_cast<char>(iniziale));
            carattere += static_cast<char>(seconda);
            while (carattere.size() < n) {
                carattere += static_cast<char>(altre);
            }
            SCOPED_TRACE(::testing::Message() << std::hex << "iniziale " << iniziale << ", seconda "
                                              << seconda << ", altre " << altre);
            EXPECT_EQ(lunghezza(carattere), n);
            for (std::size_t k = 1; k < n; ++k) {
                const std::string troncato = carattere.substr(0, k);
                EXPECT_EQ(lunghezza(troncato), std::nullopt) << k << " byte";
                for (const std::string& estraneo :
                     {std::string("z"), std::string("\x1b"), std::string("\xc3\xa8"),
                      std::string("\xff"), std::string("\xc0"), std::string("\xf5")}) {
                    EXPECT_EQ(lunghezza(troncato + estraneo), k) << k << " byte, poi altro";
                }
            }
        }
    }
}

// I byte iniziali dei caratteri di 2, 3 e 4 byte: C2-DF, E0-EF (EF: le forme a tutta larghezza
// dei metodi d'immissione cinesi e giapponesi, come ！ EF BC 81), F0-F4.
INSTANTIATE_TEST_SUITE_P(Iniziali, Utf8, ::testing::Range(0xC2, 0xF5), nome_del_byte);

// Ogni byte dopo ESC [ e dopo ESC O, come ECMA-48 li divide: un byte finale (40-7E) chiude la
// sequenza; un parametro o un intermedio (20-3F) la lascia aperta, e un finale dopo la chiude; ogni
// altro byte la interrompe, ed è già il tasto dopo. `$` dopo ESC [ chiude come un finale: rxvt
// chiude così i tasti di modifica con Shift.
class Sequenze : public ::testing::TestWithParam<int> {};

TEST_P(Sequenze, OgniByteDopoLIntroduttore) {
    const int b = GetParam();
    for (const char introduttore : {'[', 'O'}) {
        const std::string inizio = std::string("\x1b") + introduttore;
        const std::string con_il_byte = inizio + static_cast<char>(b);
        SCOPED_TRACE(::testing::Message() << "ESC " << introduttore << " poi " << std::hex << b);
        if (introduttore == '[' && b == '[') {
            continue;  // ESC [ [: i tasti F della console Linux, qui sotto
        }
        if ((b >= 0x40 && b <= 0x7E) || (introduttore == '[' && b == '$')) {
            EXPECT_EQ(lunghezza(con_il_byte), 3U);
        } else if (b >= 0x20 && b <= 0x3F) {
            EXPECT_EQ(lunghezza(con_il_byte), std::nullopt);
            EXPECT_EQ(lunghezza(con_il_byte + "~"), 4U);
            EXPECT_EQ(lunghezza(con_il_byte + "\x1f"), 3U);
        } else {
            EXPECT_EQ(lunghezza(con_il_byte), 2U);
        }
    }
    // ESC [ [ e una lettera da A a E sono F1-F5 della console Linux; ESC [ [ con ogni altro byte
    // dopo è già un tasto, e quel byte è il seguente.
    SCOPED_TRACE(::testing::Message() << "ESC [ [ poi " << std::hex << b);
    EXPECT_EQ(lunghezza(std::string("\x1b[[") + static_cast<char>(b)),
              b >= 'A' && b <= 'E' ? 4U : 3U);
}

INSTANTIATE_TEST_SUITE_P(Byte, Sequenze, ::testing::Range(0, 256), nome_del_byte);

}  // namespace

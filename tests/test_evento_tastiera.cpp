// SPDX-License-Identifier: MIT
#include "evento_tastiera.h"
#include "nome_caso.h"

#include <gtest/gtest.h>

namespace {

using casi::PrintTo;

// The event lists pressed or released, the virtual key code and the character; the state bits are
// left out and take their default.
struct caso_evento {
    const char* nome;
    evento_tastiera evento;
    bool chiude;
};

class EventoTastiera : public ::testing::TestWithParam<caso_evento> {};

TEST_P(EventoTastiera, ChiudeLAttesa) {
    const caso_evento& caso = GetParam();
    EXPECT_EQ(chiude_attesa(caso.evento), caso.chiude) << caso.nome;
}

// A press closes the wait when it carries a character, or when the key is one of the special ones,
// which come with character 0: arrows, paging keys, Ins, Canc, the 5 of the keypad, F1 to F24. The
// function keys are tested at both edges, 0x70 and 0x87, with 0x88 just outside. A release closes
// nothing, even with a character: 0x41 with 'a' gives true when pressed and false when released.
// Modifiers and lock keys alone, and a key such as 0xAD with character 0, leave the wait open.
INSTANTIATE_TEST_SUITE_P(
    Eventi, EventoTastiera,
    ::testing::Values(
        caso_evento{"lettera", {true, 0x41, u'a'}, true},
        caso_evento{"lettera rilasciata", {false, 0x41, u'a'}, false},
        caso_evento{"e grave", {true, 0xDE, u'\u00E8'}, true},
        caso_evento{"euro con AltGr", {true, 0x45, u'\u20AC'}, true},
        caso_evento{"Ctrl+C", {true, 0x43, u'\x03'}, true},
        caso_evento{"Esc", {true, 0x1B, u'\x1B'}, true},
        caso_evento{"Invio", {true, 0x0D, u'\r'}, true},
        caso_evento{"freccia sinistra", {true, 0x25, 0}, true},
        caso_evento{"freccia giu'", {true, 0x28, 0}, true},
        caso_evento{"Pag su", {true, 0x21, 0}, true}, caso_evento{"Inizio", {true, 0x24, 0}, true},
        caso_evento{"Ins", {true, 0x2D, 0}, true}, caso_evento{"Canc", {true, 0x2E, 0}, true},
        caso_evento{"5 del tastierino senza Bloc Num", {true, 0x0C, 0}, true},
        caso_evento{"tastierino 7", {true, 0x67, u'7'}, true},
        caso_evento{"F1", {true, 0x70, 0}, true}, caso_evento{"F12", {true, 0x7B, 0}, true},
        caso_evento{"F12 rilasciato", {false, 0x7B, 0}, false},
        caso_evento{"F13", {true, 0x7C, 0}, true}, caso_evento{"F24", {true, 0x87, 0}, true},
        caso_evento{"il codice dopo F24", {true, 0x88, 0}, false},
        caso_evento{"Shift", {true, 0x10, 0}, false},
        caso_evento{"Shift sinistro", {true, 0xA0, 0}, false},
        caso_evento{"Ctrl", {true, 0x11, 0}, false},
        caso_evento{"Ctrl destro", {true, 0xA3, 0}, false},
        caso_evento{"Alt", {true, 0x12, 0}, false}, caso_evento{"AltGr", {true, 0xA5, 0}, false},
        caso_evento{"Bloc Maiusc", {true, 0x14, 0}, false},
        caso_evento{"Bloc Num", {true, 0x90, 0}, false},
        caso_evento{"Bloc Scorr", {true, 0x91, 0}, false},
        caso_evento{"tasto senza carattere e non speciale", {true, 0xAD, 0}, false}),
    nome_caso{});

}  // namespace

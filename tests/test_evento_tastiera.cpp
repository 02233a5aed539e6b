// SPDX-License-Identifier: MIT
#include "codici_console.h"
#include "evento_tastiera.h"
#include "nome_caso.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using casi::PrintTo;

// Checks two things with value-parameterized tables: whether a single keyboard event ends the wait
// for a key, and whether the program's console constants have the expected numbers. Each row goes
// through GetParam() to one EXPECT_EQ, so a new case is a new row and the test bodies stay as they
// are. The rows share no state and need no order.
struct caso_evento {
    // Used both to name the generated test and to label a failure. GoogleTest rejects duplicate
    // names within a suite, so labels must stay distinct once nome_caso has converted them.
    const char* nome;
    // The rows give pressed or released, virtual key and character, and leave out the modifier
    // state, which keeps its default.
    evento_tastiera evento;
    bool chiude;
};

class EventoTastiera : public ::testing::TestWithParam<caso_evento> {};

// The function gets one event with no history, so sequences such as Alt codes or surrogate pairs
// are outside what this test can show.
TEST_P(EventoTastiera, ChiudeLAttesa) {
    const caso_evento& caso = GetParam();
    EXPECT_EQ(chiude_attesa(caso.evento), caso.chiude) << caso.nome;
}

// A release never ends the wait, even with a character: 0x41 with 'a' gives true pressed and false
// released. A press with a character does. Without one the virtual key decides, and the rows sit
// on the range edges: 0x20 false but 0x21 true, 0x28 true but 0x29 false, 0x5F false but 0x60
// true, 0x87 true but 0x88 false.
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
        caso_evento{"tastierino 0 senza carattere", {true, 0x60, 0}, true},
        caso_evento{"/ del tastierino senza carattere", {true, 0x6F, 0}, true},
        caso_evento{"il codice prima del tastierino", {true, 0x5F, 0}, false},
        caso_evento{"il codice dopo le frecce", {true, 0x29, 0}, false},
        caso_evento{"il codice prima di Pag su", {true, 0x20, 0}, false},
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

// I codici che la console di Windows dà davvero (winuser.h e wincon.h, come li documenta
// Microsoft): qui c'è solo la copia del programma, e un codice sbagliato di uno farebbe prendere
// a Linux un tasto per un altro senza che nessun'altra tabella se ne accorga.
struct codice_di_windows {
    const char* nome;
    // 32 bits wide because the same column holds key codes and the modifier masks of the control
    // key state.
    std::uint32_t nel_programma;
    // Written as a literal in each row; taking it from the program's own constants would make the
    // comparison pass whatever their value.
    std::uint32_t di_windows;
};

class CodiciConsole : public ::testing::TestWithParam<codice_di_windows> {};

TEST_P(CodiciConsole, SonoQuelliDiWindows) {
    EXPECT_EQ(GetParam().nel_programma, GetParam().di_windows) << GetParam().nome;
}

// Alt and Ctrl are masks covering both sides, compared whole: stato::alt must equal 0x0001 |
// 0x0002 = 0x0003, so a mask with only the left bit, 0x0002, fails. For the numeric keypad and the
// function keys only some codes are pinned, such as F1 and F24, not those in between.
INSTANTIATE_TEST_SUITE_P(
    Windows, CodiciConsole,
    ::testing::Values(
        codice_di_windows{"VK_CLEAR", vk::clear, 0x0C},
        codice_di_windows{"VK_SHIFT", vk::shift, 0x10},
        codice_di_windows{"VK_CONTROL", vk::control, 0x11},
        codice_di_windows{"VK_MENU", vk::menu, 0x12},
        codice_di_windows{"VK_CAPITAL", vk::capital, 0x14},
        codice_di_windows{"VK_SPACE", vk::space, 0x20},
        codice_di_windows{"VK_PRIOR", vk::prior, 0x21},
        codice_di_windows{"VK_NEXT", vk::next, 0x22}, codice_di_windows{"VK_END", vk::end, 0x23},
        codice_di_windows{"VK_HOME", vk::home, 0x24}, codice_di_windows{"VK_LEFT", vk::left, 0x25},
        codice_di_windows{"VK_UP", vk::up, 0x26}, codice_di_windows{"VK_RIGHT", vk::right, 0x27},
        codice_di_windows{"VK_DOWN", vk::down, 0x28},
        codice_di_windows{"VK_INSERT", vk::insert, 0x2D},
        codice_di_windows{"VK_DELETE", vk::del, 0x2E},
        codice_di_windows{"VK_NUMPAD0", vk::numpad0, 0x60},
        codice_di_windows{"VK_NUMPAD9", vk::numpad9, 0x69},
        codice_di_windows{"VK_DIVIDE", vk::divide, 0x6F}, codice_di_windows{"VK_F1", vk::f1, 0x70},
        codice_di_windows{"VK_F24", vk::f24, 0x87},
        codice_di_windows{"VK_NUMLOCK", vk::numlock, 0x90},
        codice_di_windows{"VK_SCROLL", vk::scroll, 0x91},
        codice_di_windows{"VK_LSHIFT", vk::lshift, 0xA0},
        codice_di_windows{"VK_LMENU", vk::lmenu, 0xA4},
        codice_di_windows{"VK_RMENU", vk::rmenu, 0xA5},
        codice_di_windows{"RIGHT_ALT_PRESSED | LEFT_ALT_PRESSED", stato::alt, 0x0001 | 0x0002},
        codice_di_windows{"RIGHT_CTRL_PRESSED | LEFT_CTRL_PRESSED", stato::ctrl, 0x0004 | 0x0008},
        codice_di_windows{"SHIFT_PRESSED", stato::shift, 0x0010},
        codice_di_windows{"ENHANCED_KEY", stato::esteso, 0x0100}),
    nome_caso{});

}  // namespace

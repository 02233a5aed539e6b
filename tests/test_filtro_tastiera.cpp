// SPDX-License-Identifier: MIT
#include "filtro_tastiera.h"

#include "nome_caso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using casi::PrintTo;

// Gli eventi come li scrive la console di Windows.
constexpr std::uint16_t vk_menu = 0x12;
// Windows gives this code to a character that is sent as Unicode text instead of coming from a
// key; the character travels in the event.
constexpr std::uint16_t vk_packet = 0xE7;
constexpr std::uint32_t alt_sinistro = 0x0002;
constexpr std::uint32_t ctrl_sinistro = 0x0008;
constexpr std::uint32_t shift = 0x0010;
// A lock, not a held modifier: it stays set on the release of Alt, when the bit of Alt is already
// gone.
constexpr std::uint32_t bloc_num = 0x0020;
// Separates the dedicated arrow and editing keys from those of the keypad without Num Lock, which
// share their virtual codes.
constexpr std::uint32_t esteso = 0x0100;

evento_tastiera giu(std::uint16_t vk, char16_t c, std::uint32_t stato = 0) {
    return {true, vk, c, stato};
}

evento_tastiera su(std::uint16_t vk, char16_t c, std::uint32_t stato = 0) {
    return {false, vk, c, stato};
}

// Un codice Alt: Alt giù, ogni cifra del tastierino giù e su senza carattere, il carattere sul
// rilascio di Alt.
std::vector<evento_tastiera> codice_alt(const std::vector<std::uint16_t>& cifre, char16_t c,
                                        std::uint32_t blocchi) {
    // The result holds 2 events for Alt and 2 for each digit: Alt+126 gives 8, and a following z
    // is the ninth, which must stay in the queue.
    std::vector<evento_tastiera> eventi{giu(vk_menu, 0, alt_sinistro | blocchi)};
    for (const std::uint16_t cifra : cifre) {
        eventi.push_back(giu(cifra, 0, alt_sinistro | blocchi));
        eventi.push_back(su(cifra, 0, alt_sinistro | blocchi));
    }
    // The release carries the finished character and no longer has the Alt bit, just the locks.
    // With c equal to 0, as in Alt+0, nothing is typed and the wait goes on.
    eventi.push_back(su(vk_menu, c, blocchi));
    return eventi;
}

// Un carattere incollato che la tastiera non ha: Alt giù, Alt su con il carattere.
std::vector<evento_tastiera> incollato(char16_t c) {
    // Nothing comes between the two Alt events, so a pasted emoji is two such pairs, 4 events, one
    // pair for each surrogate.
    return {giu(vk_menu, 0, alt_sinistro), su(vk_menu, c)};
}

std::vector<evento_tastiera> insieme(std::vector<std::vector<evento_tastiera>> parti) {
    std::vector<evento_tastiera> tutti;
    for (const auto& parte : parti) {
        tutti.insert(tutti.end(), parte.begin(), parte.end());
    }
    return tutti;
}

// I caratteri di una sequenza dell'ingresso VT: pressione e rilascio di ognuno, senza codice di
// tasto.
std::vector<evento_tastiera> caratteri_vt(const std::u16string& caratteri) {
    // Press and release double the count: for a sequence of 70 characters the filter must finish
    // on the press of the last one, after 69 pairs and one event, 139 in total.
    std::vector<evento_tastiera> eventi;
    for (const char16_t c : caratteri) {
        eventi.push_back(giu(0, c));
        eventi.push_back(su(0, c));
    }
    return eventi;
}

// The code point minus 0x10000 is 0xF600: its top ten bits, 0x3D, added to 0xD800 give this half,
// and the low ten, 0x200, added to 0xDC00 give the other.
constexpr char16_t alta = 0xD83D;  // U+1F600, la faccina che sorride
constexpr char16_t bassa = 0xDE00;
// Usually the key that comes after the one under test, to be left in the queue; after Alt+0, which
// gives nothing, it is the one that ends the wait, as event 5.
const evento_tastiera z_giu = giu('Z', u'z');

// Il tasto per NUL della tastiera americana, come VkKeyScanW(0) lo dà: Ctrl+Shift+2.
const tasto_per_nul nul_americano{'2', true, true, false};

enum class fine {
    tasto,    // l'attesa finisce dopo `consumati` eventi; il resto resta in coda
    scade,    // un carattere a metà: finisce se non arriva altro
    aspetta,  // nessun tasto: l'attesa continua
};

struct caso_filtro {
    const char* nome;
    bool vt;
    std::vector<evento_tastiera> eventi;
    fine come;
    // Events taken from the queue, the one that ends the key included; one refused with
    // finito_prima is not counted.
    std::size_t consumati;
};

class FiltroTastiera : public ::testing::TestWithParam<caso_filtro> {};

// Feeds the events until the filter ends the key, then compares both the outcome and how many were
// taken. The count is what protects the next key: with a wrong one the outcome could still be
// tasto.
TEST_P(FiltroTastiera, UnTastoSolo) {
    const caso_filtro& caso = GetParam();
    filtro_tastiera filtro{caso.vt, nul_americano};
    std::size_t consumati = 0;
    bool finito = false;
    for (const evento_tastiera& evento : caso.eventi) {
        const decisione d = filtro.esamina(evento);
        // The event belongs to the next key and stays in the queue, so it is left out of the
        // count. With a first half, its release and then z, the loop stops at z with consumati at
        // 2.
        if (d == decisione::finito_prima) {
            finito = true;
            break;
        }
        ++consumati;
        if (d == decisione::finisce) {
            finito = true;
            break;
        }
    }
    // a_meta() matters when no decision ended the key: a lone first half gives scade, while
    // releases and modifiers alone give aspetta.
    const fine come = finito ? fine::tasto : filtro.a_meta() ? fine::scade : fine::aspetta;
    EXPECT_EQ(come, caso.come) << caso.nome;
    EXPECT_EQ(consumati, caso.consumati) << caso.nome;
}

// Senza Bloc Num le cifre del tastierino sono Fine (1), Giù (2), Destra (6), Ins (0).
constexpr std::uint16_t fine_tastierino = 0x23;
// Without Num Lock the keypad sends the codes of the navigation keys: a digit of an Alt code is
// told from them by the Alt bit and the missing esteso.
constexpr std::uint16_t giu_tastierino = 0x28;
constexpr std::uint16_t destra_tastierino = 0x27;
constexpr std::uint16_t ins_tastierino = 0x2D;
// With Num Lock the keypad has codes of its own, 0x60 plus the digit.
constexpr std::uint16_t numpad0 = 0x60;
constexpr std::uint16_t numpad1 = 0x61;
constexpr std::uint16_t numpad2 = 0x62;
constexpr std::uint16_t numpad6 = 0x66;
constexpr std::uint16_t numpad9 = 0x69;
// The keypad 4 without Num Lock has this same 0x25; the cases add esteso to mean the dedicated
// arrow.
constexpr std::uint16_t freccia_sinistra = 0x25;
constexpr std::uint16_t spazio = 0x20;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Eventi, FiltroTastiera,
    ::testing::Values(
        caso_filtro{"Alt+126 con Bloc Num", false,
                    insieme({codice_alt({numpad1, numpad2, numpad6}, u'~', bloc_num), {z_giu}}),
                    fine::tasto, 8},
        caso_filtro{"Alt+126 senza Bloc Num", false,
                    insieme({codice_alt({fine_tastierino, giu_tastierino, destra_tastierino}, u'~', 0),
                             {z_giu}}),
                    fine::tasto, 8},
        caso_filtro{"Alt+96 con l'ingresso VT", true,
                    insieme({codice_alt({numpad9, numpad6}, u'`', bloc_num), {z_giu}}),
                    fine::tasto, 6},
        caso_filtro{"Alt+0 senza Bloc Num, che non dà nulla, poi z", false,
                    insieme({codice_alt({ins_tastierino}, 0, 0), {z_giu}}), fine::tasto, 5},
        caso_filtro{"euro incollato", false, insieme({incollato(u'\u20ac'), {z_giu}}),
                    fine::tasto, 2},
        caso_filtro{"faccina incollata", false,
                    insieme({incollato(alta), incollato(bassa), {z_giu}}), fine::tasto, 4},
        caso_filtro{"faccina incollata con l'ingresso VT", true,
                    insieme({incollato(alta), incollato(bassa), {z_giu}}), fine::tasto, 4},
        caso_filtro{"faccina VK_PACKET, prima le pressioni", false,
                    {giu(vk_packet, alta), giu(vk_packet, bassa), su(vk_packet, alta),
                     su(vk_packet, bassa)},
                    fine::tasto, 2},
        caso_filtro{"faccina VK_PACKET, pressione e rilascio", false,
                    {giu(vk_packet, alta), su(vk_packet, alta), giu(vk_packet, bassa),
                     su(vk_packet, bassa)},
                    fine::tasto, 3},
        caso_filtro{"faccina con l'ingresso VT", true,
                    {giu(vk_packet, alta), su(vk_packet, alta), giu(vk_packet, bassa),
                     su(vk_packet, bassa)},
                    fine::tasto, 3},
        caso_filtro{"prima metà sola, poi z", false,
                    {giu(vk_packet, alta), su(vk_packet, alta), z_giu}, fine::tasto, 2},
        caso_filtro{"prima metà sola, poi z, con l'ingresso VT", true,
                    {giu(vk_packet, alta), su(vk_packet, alta), z_giu}, fine::tasto, 2},
        caso_filtro{"prima metà sola, poi una faccina", false,
                    {giu(vk_packet, alta), giu(vk_packet, alta), giu(vk_packet, bassa)},
                    fine::tasto, 1},
        caso_filtro{"prima metà sola, poi una faccina, con l'ingresso VT", true,
                    {giu(vk_packet, alta), giu(vk_packet, alta), giu(vk_packet, bassa)},
                    fine::tasto, 1},
        caso_filtro{"prima metà sola, poi una freccia", false,
                    {giu(vk_packet, alta), giu(freccia_sinistra, 0, esteso)}, fine::tasto, 1},
        caso_filtro{"seconda metà sola, poi z", false, {giu(vk_packet, bassa), z_giu},
                    fine::tasto, 1},
        caso_filtro{"prima metà e poi nulla", false, {giu(vk_packet, alta)}, fine::scade, 1},
        caso_filtro{"Alt+x", false, {giu(vk_menu, 0, alt_sinistro), giu('X', u'x', alt_sinistro)},
                    fine::tasto, 2},
        caso_filtro{"Alt+freccia, che ha un tasto suo", false,
                    {giu(vk_menu, 0, alt_sinistro), giu(freccia_sinistra, 0, alt_sinistro | esteso)},
                    fine::tasto, 2},
        caso_filtro{"tastierino senza modificatori", false, {giu(numpad1, u'1', bloc_num)},
                    fine::tasto, 1},
        caso_filtro{"tastierino senza Bloc Num né modificatori", false,
                    {giu(fine_tastierino, 0)}, fine::tasto, 1},
        caso_filtro{"tastierino con Ctrl", false, {giu(numpad0, 0, ctrl_sinistro | bloc_num)},
                    fine::tasto, 1},
        caso_filtro{"tastierino con Shift", false, {giu(fine_tastierino, 0, shift)},
                    fine::tasto, 1},
        caso_filtro{"tastierino con AltGr", false,
                    {giu(numpad1, 0, alt_sinistro | ctrl_sinistro | bloc_num)}, fine::tasto, 1},
        caso_filtro{"Ctrl+Spazio come NUL, con l'ingresso VT", true,
                    {giu(0x11, 0, ctrl_sinistro), giu(spazio, 0, ctrl_sinistro)}, fine::tasto, 2},
        caso_filtro{"NUL ricavato dalla console con l'ingresso VT", true, {giu(0, 0), z_giu},
                    fine::tasto, 1},
        caso_filtro{"Ctrl+Spazio senza ingresso VT", false,
                    {giu(spazio, u' ', ctrl_sinistro), z_giu}, fine::tasto, 1},
        caso_filtro{"prima metà sola, poi Ctrl+Spazio", false,
                    {giu(vk_packet, alta), giu(spazio, 0, ctrl_sinistro)}, fine::tasto, 1},
        // Un rilascio senza codice né carattere non è un NUL: la sequenza va avanti.
        caso_filtro{"freccia in caratteri VT con un rilascio vuoto in mezzo, poi z", true,
                    {giu(0, u'\x1b'), giu(0, u'['), su(0, 0), giu(0, u'D'), z_giu},
                    fine::tasto, 4},
        caso_filtro{"freccia in caratteri VT, poi z", true,
                    {giu(0, u'\x1b'), su(0, u'\x1b'), giu(0, u'['), su(0, u'['), giu(0, u'D'),
                     su(0, u'D'), z_giu},
                    fine::tasto, 5},
        // Ctrl+Alt+Spazio con l'ingresso VT: ESC e NUL, due eventi senza codice di tasto, sono
        // un tasto solo (Alt+NUL), come sui terminali; dopo una sequenza, NUL la interrompe.
        caso_filtro{"ESC e NUL con l'ingresso VT", true,
                    {giu(0, u'\x1b'), giu(0, 0), su(0, u'\x1b'), z_giu}, fine::tasto, 2},
        caso_filtro{"ESC e Ctrl+Spazio con l'ingresso VT", true,
                    {giu(0, u'\x1b'), giu(spazio, 0, ctrl_sinistro), z_giu}, fine::tasto, 2},
        caso_filtro{"ESC [ 1, poi NUL, con l'ingresso VT", true,
                    {giu(0, u'\x1b'), giu(0, u'['), giu(0, u'1'), giu(0, 0)}, fine::tasto, 3},
        // Da una pseudo-console il byte 0 arriva come il tasto che la tastiera dà per NUL.
        caso_filtro{"NUL da una pseudo-console", false,
                    {giu('2', 0, ctrl_sinistro | shift), z_giu}, fine::tasto, 1},
        caso_filtro{"NUL da una pseudo-console con l'ingresso VT", true,
                    {giu('2', 0, ctrl_sinistro | shift), z_giu}, fine::tasto, 1},
        caso_filtro{"ESC e il NUL di una pseudo-console", true,
                    {giu(0, u'\x1b'), giu('2', 0, ctrl_sinistro | shift), z_giu}, fine::tasto,
                    2},
        caso_filtro{"Ctrl+2 senza Shift non è NUL", false, {giu('2', 0, ctrl_sinistro)},
                    fine::aspetta, 1},
        caso_filtro{"Alt tenuto, poi Alt+Shift e il tastierino: un tasto speciale", false,
                    {giu(vk_menu, 0, alt_sinistro), giu(0x10, 0, alt_sinistro | shift),
                     giu(fine_tastierino, 0, alt_sinistro | shift), z_giu},
                    fine::tasto, 3},
        caso_filtro{"sequenza VT di 70 caratteri, poi z", true,
                    insieme({caratteri_vt(u"\x1b[" + std::u16string(67, u'1') + u"~"), {z_giu}}),
                    fine::tasto, 2 * 70 - 1},
        caso_filtro{"rilasci e modificatori soli", false,
                    {su('Z', u'z'), giu(0x10, 0, shift), su(0x10, 0), su(vk_menu, 0)},
                    fine::aspetta, 4}),
    nome_caso{});
// clang-format on

// Il rilascio di Alt porta il carattere di un codice Alt o di un carattere incollato, qualunque
// dei tre codici di Alt lo dica: VK_MENU, VK_LMENU, VK_RMENU. Un altro rilascio con un carattere
// non lo consegna: ripete quello del tasto.
std::vector<caso_filtro> rilasci_di_alt() {
    struct alt_di {
        const char* codice;
        const char* incollato;
        std::uint16_t vk;
    };
    const alt_di alt[] = {
        {"codice Alt, rilascio di VK_MENU", "incollato, rilascio di VK_MENU", 0x12},
        {"codice Alt, rilascio di VK_LMENU", "incollato, rilascio di VK_LMENU", 0xA4},
        {"codice Alt, rilascio di VK_RMENU", "incollato, rilascio di VK_RMENU", 0xA5}};
    std::vector<caso_filtro> casi;
    for (const alt_di& a : alt) {
        std::vector<evento_tastiera> codice{giu(a.vk, 0, alt_sinistro | bloc_num)};
        for (const std::uint16_t cifra : {numpad1, numpad2, numpad6}) {
            codice.push_back(giu(cifra, 0, alt_sinistro | bloc_num));
            codice.push_back(su(cifra, 0, alt_sinistro | bloc_num));
        }
        codice.push_back(su(a.vk, u'~', bloc_num));
        codice.push_back(z_giu);
        casi.push_back({a.codice, false, codice, fine::tasto, 8});
        casi.push_back({a.incollato,
                        false,
                        {giu(a.vk, 0, alt_sinistro), su(a.vk, u'\u20ac'), z_giu},
                        fine::tasto,
                        2});
    }
    casi.push_back(
        {"un rilascio che non è di Alt", false, {su(0x10, u'z'), z_giu}, fine::tasto, 2});
    return casi;
}

INSTANTIATE_TEST_SUITE_P(Alt, FiltroTastiera, ::testing::ValuesIn(rilasci_di_alt()), nome_caso{});

// Le metà di un carattere fuori dal piano di base ai loro bordi: D800 e DBFF sono le prime,
// DC00 e DFFF le seconde; D7FF ed E000, subito fuori, sono caratteri da sé. Una prima metà e una
// seconda fanno un tasto di due eventi; dopo una prima metà, ciò che non è una seconda comincia
// il tasto seguente; una seconda metà o un carattere da sé, seguiti da una seconda metà, sono un
// tasto da soli.
std::vector<caso_filtro> meta_ai_bordi() {
    struct coppia {
        const char* nome;
        char16_t primo;
        char16_t secondo;
        std::size_t consumati;
    };
    const coppia coppie[] = {
        {"D800 DC00", 0xD800, 0xDC00, 2}, {"D800 DFFF", 0xD800, 0xDFFF, 2},
        {"DBFF DC00", 0xDBFF, 0xDC00, 2}, {"DBFF DFFF", 0xDBFF, 0xDFFF, 2},
        {"D7FF DC00", 0xD7FF, 0xDC00, 1}, {"DC00 DC00", 0xDC00, 0xDC00, 1},
        {"DFFF DFFF", 0xDFFF, 0xDFFF, 1}, {"D800 DBFF", 0xD800, 0xDBFF, 1},
        {"D800 E000", 0xD800, 0xE000, 1}, {"DBFF D7FF", 0xDBFF, 0xD7FF, 1},
    };
    std::vector<caso_filtro> casi;
    for (const coppia& c : coppie) {
        for (const bool vt : {false, true}) {
            casi.push_back({c.nome,
                            vt,
                            {giu(vk_packet, c.primo), giu(vk_packet, c.secondo), z_giu},
                            fine::tasto,
                            c.consumati});
        }
    }
    return casi;
}

INSTANTIATE_TEST_SUITE_P(Meta, FiltroTastiera, ::testing::ValuesIn(meta_ai_bordi()), nome_caso{});

// Ogni tasto del tastierino, con Bloc Num e senza, tenendo l'Alt sinistro o il destro (che su
// una tastiera americana è RIGHT_ALT_PRESSED e ENHANCED_KEY): le sue pressioni e i suoi rilasci
// sono cifre di un codice Alt, che solo il rilascio di Alt chiude con il carattere. Senza
// Bloc Num il tastierino dà i tasti di spostamento, anche VK_CLEAR per il 5; gli stessi tasti con
// ENHANCED_KEY sono quelli tutti loro, e con Alt sono un tasto.
struct tasto_del_tastierino {
    // Equals the index of the row in tastierino, which codici_alt() relies on to look up 1, 2 and
    // 8.
    int cifra;
    std::uint16_t con_bloc_num;
    std::uint16_t senza_bloc_num;
};

constexpr tasto_del_tastierino tastierino[] = {
    {0, 0x60, 0x2D}, {1, 0x61, 0x23}, {2, 0x62, 0x28}, {3, 0x63, 0x22}, {4, 0x64, 0x25},
    {5, 0x65, 0x0C}, {6, 0x66, 0x27}, {7, 0x67, 0x24}, {8, 0x68, 0x26}, {9, 0x69, 0x21},
};

constexpr std::uint32_t alt_destro = 0x0001;
constexpr std::uint16_t vk_clear = 0x0C;

struct caso_codice_alt {
    std::string nome;
    bool vt;
    std::vector<evento_tastiera> eventi;
    std::vector<decisione> attese;
};

// Builds 98 cases: 10 digits, Num Lock on or off and either Alt make 40 codes, each tried without
// and with VT input; the other 18 are the navigation keys of 9 digits with either Alt.
std::vector<caso_codice_alt> codici_alt() {
    std::vector<caso_codice_alt> tabella;
    for (const tasto_del_tastierino& t : tastierino) {
        for (const bool bloc : {true, false}) {
            for (const bool destro : {false, true}) {
                const std::uint32_t blocchi = bloc ? bloc_num : 0;
                const std::uint32_t tenuto = (destro ? alt_destro : alt_sinistro) | blocchi;
                const std::uint16_t vk = bloc ? t.con_bloc_num : t.senza_bloc_num;
                const std::string lato = destro ? " Alt destro" : " Alt sinistro";
                const std::string nome =
                    std::to_string(t.cifra) + (bloc ? " con Bloc Num" : " senza Bloc Num") + lato;
                // Goes on the events of the right Alt itself and not on the digits: with esteso, a
                // digit without Num Lock would be a dedicated key and would end the wait.
                const std::uint32_t lato_di_alt = destro ? esteso : 0;
                // Il codice è la cifra sola, o 0128 per lo 0 (che da solo non dà nulla).
                std::vector<std::uint16_t> cifre{vk};
                // For 0 the list becomes 0, 1, 2, 8, so this code has 10 events where the others
                // have 4.
                if (t.cifra == 0) {
                    for (const int c : {1, 2, 8}) {
                        cifre.push_back(bloc ? tastierino[c].con_bloc_num
                                             : tastierino[c].senza_bloc_num);
                    }
                }
                caso_codice_alt caso{
                    nome, false, {giu(vk_menu, 0, tenuto | lato_di_alt)}, {decisione::ignora}};
                // Both events of a digit are expected to be ignored; if either ended the wait, the
                // rest of the code would be left over for whatever reads next.
                for (const std::uint16_t cifra : cifre) {
                    caso.eventi.push_back(giu(cifra, 0, tenuto));
                    caso.eventi.push_back(su(cifra, 0, tenuto));
                    caso.attese.insert(caso.attese.end(), {decisione::ignora, decisione::ignora});
                }
                // The same euro closes every code, whatever the digits: what is under test is when
                // the filter ends, not which number gives which character.
                caso.eventi.push_back(su(vk_menu, u'\u20ac', blocchi | lato_di_alt));
                caso.attese.push_back(decisione::finisce);
                tabella.push_back(caso);
                // The plain copy is already in the table, so changing caso now affects just the VT
                // variant; events and decisions stay the same.
                caso.nome += " VT";
                caso.vt = true;
                tabella.push_back(caso);
                // Limited to Num Lock off, where the codes are shared with the navigation keys.
                // The same code with esteso is a key by itself and ends the wait on its press,
                // with Alt still held. The 5 is left out, since vk_clear has no dedicated key in
                // these cases.
                if (!bloc && vk != vk_clear) {
                    tabella.push_back(
                        {"tasto suo " + std::to_string(t.cifra) + lato,
                         false,
                         {giu(vk_menu, 0, tenuto | lato_di_alt), giu(vk, 0, tenuto | esteso)},
                         {decisione::ignora, decisione::finisce}});
                }
            }
        }
    }
    return tabella;
}

// Dà al filtro gli eventi uno per uno, ciascuno con la decisione attesa; ritorna il filtro com'è
// dopo l'ultimo.
filtro_tastiera decide_ogni_evento(const std::string& nome, bool vt,
                                   const std::vector<evento_tastiera>& eventi,
                                   const std::vector<decisione>& attese) {
    // The filter carries state from one event to the next, so each case starts with a new one.
    filtro_tastiera filtro{vt, nul_americano};
    // EXPECT and not ASSERT, which needs a function returning void; since the test goes on after a
    // mismatch, the loop stops at the end of the shorter list.
    EXPECT_EQ(eventi.size(), attese.size()) << nome;
    for (std::size_t i = 0; i < std::min(eventi.size(), attese.size()); ++i) {
        EXPECT_EQ(filtro.esamina(eventi[i]), attese[i]) << nome << ", evento " << i;
    }
    return filtro;
}

class CodiceAlt : public ::testing::TestWithParam<caso_codice_alt> {};

// Besides the single decisions, the filter must hold no half-finished key at the end, or a
// complete code would still look as if more input were due.
TEST_P(CodiceAlt, FinisceSoloConIlRilascioDiAlt) {
    const caso_codice_alt& caso = GetParam();
    const filtro_tastiera filtro = decide_ogni_evento(caso.nome, caso.vt, caso.eventi, caso.attese);
    EXPECT_FALSE(filtro.a_meta()) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Tastierino, CodiceAlt, ::testing::ValuesIn(codici_alt()), nome_caso{});

// Solo i caratteri fanno andare avanti un tasto a metà, e da essi contano i suoi 50 ms: rilasci,
// modificatori e uno Shift che si ripete lo lasciano dov'è.
struct caso_avanti {
    const char* nome;
    bool vt;
    std::vector<evento_tastiera> eventi;
    std::vector<decisione> attese;
};

class TastoAMeta : public ::testing::TestWithParam<caso_avanti> {};

// What counts here is the difference between two decisions: continua marks progress on the
// unfinished key, ignora leaves both the key and its time limit as they were. If a repeated Shift
// gave continua, holding it down would keep postponing the end.
TEST_P(TastoAMeta, VaAvantiSoloConISuoiCaratteri) {
    const caso_avanti& caso = GetParam();
    decide_ogni_evento(caso.nome, caso.vt, caso.eventi, caso.attese);
}

// In the first row [ does not finish: after ESC it opens a sequence that needs more characters. In
// the second the low half completes the emoji although a release and Ctrl came in between.
INSTANTIATE_TEST_SUITE_P(
    Eventi, TastoAMeta,
    ::testing::Values(caso_avanti{"Esc, il suo rilascio, Shift ripetuto, poi [",
                                  true,
                                  {giu(0, u'\x1b'), su(0, u'\x1b'), giu(0x10, 0, shift),
                                   giu(0x10, 0, shift), giu(0, u'[')},
                                  {decisione::continua, decisione::ignora, decisione::ignora,
                                   decisione::ignora, decisione::continua}},
                      caso_avanti{"prima metà, il suo rilascio, Ctrl, poi la seconda",
                                  false,
                                  {giu(vk_packet, alta), su(vk_packet, alta),
                                   giu(0x11, 0, ctrl_sinistro), giu(vk_packet, bassa)},
                                  {decisione::continua, decisione::ignora, decisione::ignora,
                                   decisione::finisce}}),
    nome_caso{});

// Il tasto per NUL della tastiera lo si chiede solo per un tasto premuto senza carattere che
// non è un modificatore, e una volta sola: chiederlo carica USER32.dll.
int richieste_della_tastiera = 0;

// Passed to the filter as a function, so that it can be called late or not at all; the counter is
// a global because a plain function has no object to keep it in.
tasto_per_nul tastiera_americana() {
    ++richieste_della_tastiera;
    return nul_americano;
}

struct caso_richiesta {
    const char* nome;
    bool vt;
    std::vector<evento_tastiera> eventi;
    int richieste;
    decisione ultima;
};

class TastieraChiestaSeServe : public ::testing::TestWithParam<caso_richiesta> {};

TEST_P(TastieraChiestaSeServe, UnaVoltaPerTastoSenzaCarattere) {
    const caso_richiesta& caso = GetParam();
    // The counter is shared by the cases, so a leftover from an earlier one would be counted here.
    richieste_della_tastiera = 0;
    filtro_tastiera filtro{caso.vt, tastiera_americana};
    decisione d = decisione::ignora;
    // Unlike UnTastoSolo, the loop does not stop when a key ends: the requests are counted over
    // the whole list, and the decision compared is the one on the last event.
    for (const evento_tastiera& evento : caso.eventi) {
        d = filtro.esamina(evento);
    }
    EXPECT_EQ(richieste_della_tastiera, caso.richieste) << caso.nome;
    EXPECT_EQ(d, caso.ultima) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Eventi, TastieraChiestaSeServe,
    ::testing::Values(
        caso_richiesta{"una lettera", false, {giu('X', u'x')}, 0, decisione::finisce},
        caso_richiesta{
            "una freccia", false, {giu(freccia_sinistra, 0, esteso)}, 0, decisione::finisce},
        caso_richiesta{"modificatori, rilasci, Ctrl+Spazio",
                       false,
                       {giu(0x10, 0, shift), giu(0x11, 0, ctrl_sinistro), su('X', u'x'),
                        giu(spazio, 0, ctrl_sinistro)},
                       0,
                       decisione::finisce},
        caso_richiesta{
            "ogni modificatore e blocco premuto",
            false,
            {giu(0x10, 0, shift), giu(0x11, 0, ctrl_sinistro), giu(0x12, 0, alt_sinistro),
             giu(0x14, 0), giu(0x90, 0), giu(0x91, 0), giu(0xA0, 0, shift), giu(0xA1, 0, shift),
             giu(0xA2, 0, ctrl_sinistro), giu(0xA3, 0, ctrl_sinistro), giu(0xA4, 0, alt_sinistro),
             giu(0xA5, 0, alt_sinistro)},
            0,
            decisione::ignora},
        // Spazio senza carattere è NUL solo con Ctrl; senza, si chiede alla tastiera.
        caso_richiesta{
            "Spazio senza carattere né Ctrl", false, {giu(spazio, 0)}, 1, decisione::ignora},
        caso_richiesta{"sequenza VT",
                       true,
                       {giu(0, u'\x1b'), giu(0, u'['), giu(0, u'D')},
                       0,
                       decisione::finisce},
        caso_richiesta{"NUL da una pseudo-console",
                       false,
                       {giu(0x11, 0, ctrl_sinistro), giu('2', 0, ctrl_sinistro | shift)},
                       1,
                       decisione::finisce},
        caso_richiesta{"NUL da una pseudo-console con l'ingresso VT",
                       true,
                       {giu('2', 0, ctrl_sinistro | shift)},
                       1,
                       decisione::finisce},
        caso_richiesta{"due tasti senza carattere, una richiesta",
                       false,
                       {giu(0xAD, 0), giu(0xAE, 0), giu('2', 0, ctrl_sinistro | shift)},
                       1,
                       decisione::finisce}),
    nome_caso{});

// Una tastiera il cui NUL ha un modificatore solo: contano entrambi i bit, quello che c'è e
// quello che manca.
struct caso_tastiera {
    const char* nome;
    tasto_per_nul tastiera;
    evento_tastiera evento;
    decisione attesa;
};

class TastieraConUnModificatore : public ::testing::TestWithParam<caso_tastiera> {};

TEST_P(TastieraConUnModificatore, NulSoloConIModificatoriGiusti) {
    const caso_tastiera& caso = GetParam();
    filtro_tastiera filtro{false, caso.tastiera};
    EXPECT_EQ(filtro.esamina(caso.evento), caso.attesa) << caso.nome;
}

// After the key the flags are Shift, Ctrl, Alt. With nul_americano, which has the first two set, a
// swap of Shift and Ctrl would go unnoticed; these two keyboards reveal it.
const tasto_per_nul nul_ctrl_2{'2', false, true, false};
const tasto_per_nul nul_shift_2{'2', true, false, false};

// A modifier in excess rejects the key just as a missing one does: where NUL is Ctrl+2, both 2
// alone and Ctrl+Shift+2 are ignored. Alt+Shift+2 checks that Alt counts too.
INSTANTIATE_TEST_SUITE_P(
    Tastiere, TastieraConUnModificatore,
    ::testing::Values(caso_tastiera{"Ctrl+2 su Ctrl+2", nul_ctrl_2, giu('2', 0, ctrl_sinistro),
                                    decisione::finisce},
                      caso_tastiera{"Ctrl+Shift+2 su Ctrl+2", nul_ctrl_2,
                                    giu('2', 0, ctrl_sinistro | shift), decisione::ignora},
                      caso_tastiera{"2 solo su Ctrl+2", nul_ctrl_2, giu('2', 0), decisione::ignora},
                      caso_tastiera{"Shift+2 su Shift+2", nul_shift_2, giu('2', 0, shift),
                                    decisione::finisce},
                      caso_tastiera{"Ctrl+Shift+2 su Shift+2", nul_shift_2,
                                    giu('2', 0, ctrl_sinistro | shift), decisione::ignora},
                      caso_tastiera{"Ctrl+2 su Shift+2", nul_shift_2, giu('2', 0, ctrl_sinistro),
                                    decisione::ignora},
                      caso_tastiera{"Alt+Shift+2 su Shift+2", nul_shift_2,
                                    giu('2', 0, alt_sinistro | shift), decisione::ignora}),
    nome_caso{});

// Un NUL con ogni combinazione di Shift, Ctrl e Alt, premuto con ogni combinazione: è il NUL
// solo con i suoi modificatori, né uno in più né uno in meno.
TEST(Tastiere, OgniCombinazioneDiModificatori) {
    const std::uint32_t bit[] = {shift, ctrl_sinistro, alt_sinistro};
    for (unsigned del_nul = 0; del_nul < 8; ++del_nul) {
        const tasto_per_nul nul{'2', (del_nul & 1U) != 0, (del_nul & 2U) != 0, (del_nul & 4U) != 0};
        for (unsigned premuti = 0; premuti < 8; ++premuti) {
            std::uint32_t stato_premuto = 0;
            for (unsigned i = 0; i < 3; ++i) {
                if ((premuti & (1U << i)) != 0) {
                    stato_premuto |= bit[i];
                }
            }
            filtro_tastiera filtro{false, nul};
            EXPECT_EQ(filtro.esamina(giu('2', 0, stato_premuto)),
                      premuti == del_nul ? decisione::finisce : decisione::ignora)
                << "il NUL con i modificatori " << del_nul << ", premuti " << premuti;
        }
    }
}

// Senza chi dica quale tasto dà NUL (nessuna tastiera), un tasto senza carattere non è NUL.
TEST(Tastiere, SenzaTastieraNessunNul) {
    filtro_tastiera filtro{false, chiedi_nul{nullptr}};
    EXPECT_EQ(filtro.esamina(giu('2', 0, ctrl_sinistro | shift)), decisione::ignora);
}

// Ciò che VkKeyScanW(0) risponde, decodificato: il codice nel byte basso, Shift, Ctrl e Alt nei
// bit 0x100, 0x200 e 0x400 dell'alto, ogni combinazione; -1, nessun tasto.
TEST(TastoPerNul, DalRisultatoDiVkKeyScan) {
    // The 3 bits give 8 combinations, tried with 4 key codes: 32 results. Taking 6 and 0x32, the
    // value is 0x632, that is key 0x32 with Ctrl and Alt and without Shift.
    for (unsigned modificatori = 0; modificatori < 8; ++modificatori) {
        // 0xFF has the same low byte as -1, yet with these high bytes it is a key like the others,
        // so the check for no key must look at the whole value.
        for (const unsigned tasto : {0x32U, 0xC0U, 0xDEU, 0xFFU}) {
            // At most 0x7FF, so the cast to 16 bits loses nothing and the value stays positive.
            const auto risultato = static_cast<std::int16_t>((modificatori << 8) | tasto);
            SCOPED_TRACE(::testing::Message() << std::hex << "VkKeyScanW: " << risultato);
            const tasto_per_nul nul = tasto_per_nul_da(risultato);
            EXPECT_EQ(nul.tasto_virtuale, tasto);
            EXPECT_EQ(nul.shift, (modificatori & 1U) != 0);
            EXPECT_EQ(nul.ctrl, (modificatori & 2U) != 0);
            EXPECT_EQ(nul.alt, (modificatori & 4U) != 0);
        }
    }
    // In 16 bits -1 is 0xFFFF: decoded like the others it would give key 0xFF with the three
    // modifiers held, so it has to be recognised as a case apart.
    const tasto_per_nul nessuno = tasto_per_nul_da(-1);
    EXPECT_EQ(nessuno.tasto_virtuale, 0);
    EXPECT_FALSE(nessuno.shift || nessuno.ctrl || nessuno.alt);
}

}  // namespace

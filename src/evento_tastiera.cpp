// SPDX-License-Identifier: MIT
#include "evento_tastiera.h"

namespace {

// Codici dei tasti virtuali di Windows, qui per provarli anche dove <windows.h> non c'è.
namespace vk {
constexpr std::uint16_t clear = 0x0C;  // il 5 del tastierino senza Bloc Num
constexpr std::uint16_t shift = 0x10;
constexpr std::uint16_t control = 0x11;
constexpr std::uint16_t menu = 0x12;  // Alt
constexpr std::uint16_t capital = 0x14;
constexpr std::uint16_t prior = 0x21;  // Pag su; fino a 0x28: Pag giù, Fine, Inizio e le frecce
constexpr std::uint16_t down = 0x28;
constexpr std::uint16_t insert = 0x2D;
constexpr std::uint16_t del = 0x2E;
constexpr std::uint16_t numpad0 = 0x60;  // fino a 0x6F: cifre e operazioni del tastierino
constexpr std::uint16_t divide = 0x6F;
constexpr std::uint16_t f1 = 0x70;
constexpr std::uint16_t f24 = 0x87;
constexpr std::uint16_t numlock = 0x90;
constexpr std::uint16_t scroll = 0x91;
constexpr std::uint16_t lshift = 0xA0;  // fino a 0xA5: Shift, Ctrl e Alt di sinistra e di destra
constexpr std::uint16_t rmenu = 0xA5;
}  // namespace vk

bool modificatore_o_blocco(std::uint16_t tasto) {
    return tasto == vk::shift || tasto == vk::control || tasto == vk::menu ||
           tasto == vk::capital || tasto == vk::numlock || tasto == vk::scroll ||
           (tasto >= vk::lshift && tasto <= vk::rmenu);
}

bool speciale(std::uint16_t tasto) {
    return (tasto >= vk::prior && tasto <= vk::down) || tasto == vk::insert || tasto == vk::del ||
           tasto == vk::clear || (tasto >= vk::numpad0 && tasto <= vk::divide) ||
           (tasto >= vk::f1 && tasto <= vk::f24);
}

}  // namespace

bool chiude_attesa(const evento_tastiera& evento) {
    if (!evento.premuto || modificatore_o_blocco(evento.tasto_virtuale)) {
        return false;
    }
    return evento.carattere != 0 || speciale(evento.tasto_virtuale);
}

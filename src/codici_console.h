// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_CODICI_CONSOLE_H
#define MAGAZZINO_CODICI_CONSOLE_H

#include <cstdint>

// Codici dei tasti virtuali e dello stato della console di Windows, qui per provarli anche dove
// <windows.h> non c'è.
namespace vk {
inline constexpr std::uint16_t clear = 0x0C;  // il 5 del tastierino senza Bloc Num
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t menu = 0x12;  // Alt
inline constexpr std::uint16_t capital = 0x14;
inline constexpr std::uint16_t space = 0x20;
inline constexpr std::uint16_t prior = 0x21;  // Pag su; fino a 0x28: Pag giù, Fine, Inizio, frecce
inline constexpr std::uint16_t next = 0x22;
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t numpad0 = 0x60;  // fino a 0x6F: cifre e operazioni del tastierino
inline constexpr std::uint16_t numpad9 = 0x69;
inline constexpr std::uint16_t divide = 0x6F;
inline constexpr std::uint16_t f1 = 0x70;
inline constexpr std::uint16_t f24 = 0x87;
inline constexpr std::uint16_t numlock = 0x90;
inline constexpr std::uint16_t scroll = 0x91;
inline constexpr std::uint16_t lshift = 0xA0;  // fino a 0xA5: Shift, Ctrl e Alt di ciascun lato
inline constexpr std::uint16_t lmenu = 0xA4;
inline constexpr std::uint16_t rmenu = 0xA5;
}  // namespace vk

namespace stato {
inline constexpr std::uint32_t alt = 0x0001 | 0x0002;   // RIGHT_ALT_PRESSED, LEFT_ALT_PRESSED
inline constexpr std::uint32_t ctrl = 0x0004 | 0x0008;  // RIGHT_CTRL_PRESSED, LEFT_CTRL_PRESSED
inline constexpr std::uint32_t shift = 0x0010;          // SHIFT_PRESSED
inline constexpr std::uint32_t esteso = 0x0100;         // ENHANCED_KEY: non è del tastierino
}  // namespace stato

#endif

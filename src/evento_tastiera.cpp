// SPDX-License-Identifier: MIT
#include "evento_tastiera.h"

#include "codici_console.h"

namespace {

// These keys may arrive with carattere 0, so only their code can tell that they count. The range
// tests rely on the codes being consecutive.
bool speciale(std::uint16_t tasto) {
    return (tasto >= vk::prior && tasto <= vk::down) || tasto == vk::insert || tasto == vk::del ||
           tasto == vk::clear || (tasto >= vk::numpad0 && tasto <= vk::divide) ||
           (tasto >= vk::f1 && tasto <= vk::f24);
}

}  // namespace

bool modificatore_o_blocco(std::uint16_t tasto) {
    return tasto == vk::shift || tasto == vk::control || tasto == vk::menu ||
           tasto == vk::capital || tasto == vk::numlock || tasto == vk::scroll ||
           (tasto >= vk::lshift && tasto <= vk::rmenu);
}

bool chiude_attesa(const evento_tastiera& evento) {
    // Modifiers are ruled out before the character is looked at, so one that carries a character
    // still returns false, as does any release.
    if (!evento.premuto || modificatore_o_blocco(evento.tasto_virtuale)) {
        return false;
    }
    return evento.carattere != 0 || speciale(evento.tasto_virtuale);
}

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_ATTESA_TASTO_H
#define MAGAZZINO_ATTESA_TASTO_H

#include <algorithm>
#include <chrono>

// Le parti di un tasto (i byte sui terminali, i caratteri sulla console di Windows) arrivano
// insieme; una che tarda più di così dall'ultima è già il tasto seguente.
inline constexpr std::chrono::milliseconds attesa_parte_seguente{50};

// Quanto manca alla scadenza della parte seguente, in millisecondi interi per eccesso (chi
// aspetta così non si sveglia mai prima); zero se è già passata: chi torna in ritardo guarda
// ancora, senza aspettare, ciò che è già arrivato.
inline std::chrono::milliseconds quanto_resta(std::chrono::steady_clock::time_point scadenza) {
    const auto resta =
        std::chrono::ceil<std::chrono::milliseconds>(scadenza - std::chrono::steady_clock::now());
    return std::max(resta, std::chrono::milliseconds{0});
}

// Aspetta che si prema un tasto sulla console stessa, non sullo standard input. Senza console,
// o con una console che non si lascia mettere in modo grezzo, ritorna subito.
void attendi_tasto();

#endif

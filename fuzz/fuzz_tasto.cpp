// SPDX-License-Identifier: MIT
// Byte qualsiasi al riconoscitore dei tasti: prende sempre un tasto intero, mai più di quanto
// ha ricevuto, e chi legge un byte alla volta ne legge al più uno di troppo; il lettore, che
// legge anche il tasto cominciato da quel byte, si ferma sempre al confine di un tasto.
#include "lettore_tasto.h"
#include "tasto.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

namespace {

void verifica(bool condizione) {
    if (!condizione) {
        std::abort();
    }
}

// I byte tutti già arrivati: ciò che il lettore consuma finisce dove finisce uno dei tasti in
// cui lunghezza_tasto() divide l'intera stringa, oppure alla fine di essa (il tasto scade).
void verifica_confine(std::span<const unsigned char> byte) {
    lettore_tasto lettore;
    std::size_t letti = 0;
    bool finito = false;
    while (!finito && letti < byte.size()) {
        finito = lettore.aggiungi(byte[letti++]);
    }
    if (!finito) {
        verifica(letti == byte.size());
        return;
    }
    std::size_t confine = 0;
    while (confine < letti) {
        const std::optional<std::size_t> tasto = lunghezza_tasto(byte.subspan(confine));
        verifica(tasto.has_value());
        confine += *tasto;
    }
    verifica(confine == letti);
}

// Come chi legge: un byte in più alla volta, finché il tasto è completo. Un tasto incompleto è
// lungo quanto l'ingresso solo se è una sequenza di controllo ancora aperta.
void verifica_crescita(std::span<const unsigned char> byte) {
    verifica(!lunghezza_tasto(byte.first(0)));
    std::optional<std::size_t> tasto;
    std::size_t letti = 0;
    while (!tasto && letti < byte.size()) {
        ++letti;
        tasto = lunghezza_tasto(byte.first(letti));
    }
    if (!tasto) {
        verifica(letti <= 5 || byte[0] == 0x1B);
        return;
    }
    verifica(*tasto >= 1 && *tasto <= letti && letti - *tasto <= 1);
    // Ciò che arriva dopo non cambia il tasto già riconosciuto.
    for (std::size_t altri = letti + 1; altri <= byte.size(); ++altri) {
        verifica(lunghezza_tasto(byte.first(altri)) == tasto);
    }
}

// Senza IUTF8, un byte dall'80 in su arrivato da solo è già un tasto intero: quel che si scrive
// dopo non gli appartiene.
void verifica_otto_bit(std::span<const unsigned char> byte) {
    if (byte.empty() || byte[0] < 0x80) {
        return;
    }
    lettore_tasto lettore;
    lettore.usa(codifica::secondo_l_arrivo);
    verifica(lettore.aggiungi(byte[0], false) && !lettore.a_meta());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    const std::span<const unsigned char> byte(dati, quanti);
    verifica_confine(byte);
    verifica_crescita(byte);
    verifica_otto_bit(byte);
    return 0;
}

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_FILTRO_TASTIERA_H
#define MAGAZZINO_FILTRO_TASTIERA_H

#include "evento_tastiera.h"
#include "tasto_in_caratteri.h"

#include <cstdint>

// Il tasto che la tastiera in uso dà per il carattere NUL (VkKeyScanW(0)): Ctrl+Shift+2 su quella
// americana. Una pseudo-console consegna così il byte 0. Codice 0: la tastiera non ne ha.
struct tasto_per_nul {
    std::uint16_t tasto_virtuale = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// Il risultato di VkKeyScanW(0): nel byte basso il codice del tasto, nell'alto i modificatori
// (0x100 Shift, 0x200 Ctrl, 0x400 Alt); -1 se la tastiera non ha il carattere.
tasto_per_nul tasto_per_nul_da(std::int16_t vk_key_scan) noexcept;

// Chiede alla tastiera in uso il suo tasto per NUL. Costa (su Windows carica USER32.dll): il filtro
// la chiama solo quando un evento potrebbe essere quel tasto, e una volta sola.
using chiedi_nul = tasto_per_nul (*)();

// Che cosa fare di un evento di tastiera della console, guardato prima di toglierlo dalla coda.
enum class decisione {
    ignora,        // lo si consuma e si continua ad aspettare; un tasto a metà non va avanti
    continua,      // lo si consuma: comincia o continua un carattere, e il tasto va avanti
    finisce,       // lo si consuma, e con esso il tasto è intero: l'attesa è finita
    finito_prima,  // non lo si consuma: il tasto era già intero, questo è del seguente
};

// La console di Windows consegna certi caratteri in più eventi: un codice Alt (Alt tenuto, cifre
// del tastierino, e il carattere sul rilascio di Alt), un carattere incollato che la tastiera
// non ha (Alt premuto e rilasciato con il carattere), un carattere fuori dal piano di base (due
// metà di una coppia di surrogati), e con l'ingresso VT un tasto speciale (una sequenza ESC).
// Qui si decide, evento per evento, quando il carattere è intero: ciò che resta nella coda
// comincia sempre al confine di un tasto.
class filtro_tastiera {
public:
    // Con il tasto per NUL già noto.
    explicit filtro_tastiera(bool ingresso_vt, const tasto_per_nul& nul = {}) noexcept
        : vt_(ingresso_vt), nul_(nul), nul_noto_(true) {}
    // Con il tasto per NUL da chiedere alla tastiera solo se serve.
    filtro_tastiera(bool ingresso_vt, chiedi_nul tastiera) noexcept
        : vt_(ingresso_vt), tastiera_(tastiera) {}
    decisione esamina(const evento_tastiera& evento) noexcept;
    // Vero se un carattere è cominciato e non è finito: se per 50 ms dall'ultimo evento che l'ha
    // fatto andare avanti (decisione::continua) non ne arriva un altro, il tasto è quanto
    // arrivato finora.
    [[nodiscard]] bool a_meta() const noexcept { return a_meta_; }

private:
    decisione continua_carattere(const evento_tastiera& evento, char16_t carattere) noexcept;
    [[nodiscard]] bool conta_senza_carattere(const evento_tastiera& evento) noexcept;
    [[nodiscard]] bool nul(const evento_tastiera& evento) noexcept;

    bool vt_;
    tasto_per_nul nul_{};
    bool nul_noto_ = false;
    chiedi_nul tastiera_ = nullptr;
    bool a_meta_ = false;            // senza VT: è arrivata la prima metà di una coppia
    tasto_in_caratteri sequenza_{};  // con VT: i caratteri del tasto finora
};

#endif

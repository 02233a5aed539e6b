// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_CONSOLE_GREZZA_H
#define MAGAZZINO_CONSOLE_GREZZA_H

#include <windows.h>

// Per la durata del blocco l'ingresso della console non ha eco, né righe, né Ctrl+C come
// segnale; poi riprende il modo di prima, anche se il processo viene chiuso da Ctrl+Interr o
// dalla chiusura della finestra. Se la console non accetta il cambio, attiva() è falso.
class console_grezza {
public:
    explicit console_grezza(HANDLE console);
    ~console_grezza();
    console_grezza(const console_grezza&) = delete;
    console_grezza& operator=(const console_grezza&) = delete;
    console_grezza(console_grezza&&) = delete;
    console_grezza& operator=(console_grezza&&) = delete;

    [[nodiscard]] bool attiva() const noexcept { return attiva_; }
    // Vero se la console consegna i tasti speciali come sequenze di caratteri (ESC [ D): la
    // lascia così chi c'era prima, e così la si rende.
    [[nodiscard]] bool ingresso_vt() const noexcept;

private:
    bool attiva_ = false;
};

#endif

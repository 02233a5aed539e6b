#ifndef MAGAZZINO_TERMINALE_GREZZO_H
#define MAGAZZINO_TERMINALE_GREZZO_H

#include <termios.h>

// Mette il terminale in modo grezzo per la durata del blocco e gli rende poi il modo di prima,
// campo per campo. Se il terminale non accetta il modo grezzo, resta com'era e attivo() è falso.
class terminale_grezzo {
public:
    explicit terminale_grezzo(int fd);
    ~terminale_grezzo();
    terminale_grezzo(const terminale_grezzo&) = delete;
    terminale_grezzo& operator=(const terminale_grezzo&) = delete;
    terminale_grezzo(terminale_grezzo&&) = delete;
    terminale_grezzo& operator=(terminale_grezzo&&) = delete;

    [[nodiscard]] bool attivo() const noexcept { return attivo_; }

private:
    int fd_;
    termios precedente_{};
    bool attivo_ = false;
};

#endif

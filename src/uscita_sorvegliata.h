// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_USCITA_SORVEGLIATA_H
#define MAGAZZINO_USCITA_SORVEGLIATA_H

#include <functional>
#include <ostream>
#include <streambuf>

// Per la durata del blocco lo stream scrive attraverso questo buffer, che passa ogni byte a quello
// di prima e, la prima volta che quello rifiuta una scrittura, chiama `al_primo_errore`: chi
// scrive il dialogo sul terminale con lo standard output su un disco pieno lo sa subito, non
// dopo aver scritto tutto. All'uscita lo stream torna al buffer di prima.
class uscita_sorvegliata : public std::streambuf {
public:
    uscita_sorvegliata(std::ostream& stream, std::function<void()> al_primo_errore);
    ~uscita_sorvegliata() override;
    uscita_sorvegliata(const uscita_sorvegliata&) = delete;
    uscita_sorvegliata& operator=(const uscita_sorvegliata&) = delete;
    uscita_sorvegliata(uscita_sorvegliata&&) = delete;
    uscita_sorvegliata& operator=(uscita_sorvegliata&&) = delete;

    // Vero se una scrittura è già stata rifiutata, e quindi detta.
    [[nodiscard]] bool fallita() const noexcept { return fallita_; }

protected:
    int_type overflow(int_type carattere) override;
    std::streamsize xsputn(const char_type* testo, std::streamsize quanti) override;
    int sync() override;

private:
    void rifiutata();

    std::ostream& stream_;
    std::streambuf* di_prima_;
    std::function<void()> al_primo_errore_;
    bool fallita_ = false;
};

#endif

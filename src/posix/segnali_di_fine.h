#ifndef MAGAZZINO_SEGNALI_DI_FINE_H
#define MAGAZZINO_SEGNALI_DI_FINE_H

#include <array>
#include <csignal>

// Per la durata del blocco, SIGTERM, SIGHUP, SIGINT e SIGQUIT non chiudono il processo:
// restano bloccati, e arrivano solo dentro un'attesa fatta con maschera_attesa() (ppoll),
// dove vengono soltanto annotati. Chi li riceve rimette a posto ciò che ha cambiato, esce dal
// blocco e li rilancia: alla fine il processo termina per il segnale vero.
// Un segnale che il processo ignorava resta ignorato.
class segnali_di_fine {
public:
    segnali_di_fine();
    ~segnali_di_fine();
    segnali_di_fine(const segnali_di_fine&) = delete;
    segnali_di_fine& operator=(const segnali_di_fine&) = delete;
    segnali_di_fine(segnali_di_fine&&) = delete;
    segnali_di_fine& operator=(segnali_di_fine&&) = delete;

    // La maschera di prima, che durante l'attesa lascia passare i segnali.
    [[nodiscard]] const sigset_t& maschera_attesa() const noexcept { return maschera_precedente_; }

    // Il segnale arrivato durante un'attesa, o 0.
    [[nodiscard]] static int ricevuto() noexcept;

private:
    static constexpr std::array<int, 4> segnali_{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    sigset_t maschera_precedente_{};
    std::array<struct sigaction, segnali_.size()> azioni_precedenti_{};
    std::array<bool, segnali_.size()> intercettato_{};
};

#endif

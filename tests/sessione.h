// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_SESSIONE_H
#define MAGAZZINO_TEST_SESSIONE_H

#include "comune.h"

#include <sys/types.h>
#include <termios.h>
#include <array>
#include <optional>
#include <string>
#include <string_view>

// Il processo dei test fa la parte di una shell con il job control: è capo di una
// sessione il cui terminale di controllo è uno pseudo-terminale nuovo, ignora SIGTTOU come fa
// una shell, e lancia il programma come lavoro, in un gruppo di processi suo, in primo piano o
// in background. Ogni attesa ha un limite; il lavoro ancora vivo alla fine viene ucciso.
// Il processo deve già essere capo di una sessione (lo fa main() di questi test).
struct come_lanciare {
    bool in_primo_piano = true;
    std::array<int, 3> ignorati{};  // segnali che il lavoro eredita ignorati (0: nessuno)
    int bloccato = 0;               // un segnale che il lavoro eredita bloccato, o 0
    const char* uscita = nullptr;   // un file per lo standard output, altrimenti il terminale
    int descrittori = 0;            // il limite dei descrittori aperti, o quello di sempre
    // Lo standard input è il terminale stesso, dove l'ingresso si digita appena il lavoro parte,
    // invece di una pipe.
    bool ingresso_dal_terminale = false;
};

class sessione {
public:
    sessione();
    ~sessione();
    sessione(const sessione&) = delete;
    sessione& operator=(const sessione&) = delete;
    sessione(sessione&&) = delete;
    sessione& operator=(sessione&&) = delete;

    // Il programma, con `ingresso` come standard input da una pipe già chiusa.
    void lancia(const come_lanciare& come, std::string_view ingresso);

    // Ciò che fa una shell: kill al gruppo del lavoro, fg, bg, e il terminale ripreso quando il
    // lavoro si ferma.
    void manda(int segnale) const;
    void porta_in_primo_piano() const;
    void riprendi_in_sfondo() const;
    void riprendi_terminale() const;
    // Il pid del programma, che è anche il numero del gruppo del lavoro.
    [[nodiscard]] pid_t programma() const { return lavoro_; }
    // Come fg, ma SIGCONT al solo programma e non agli altri del gruppo.
    void porta_in_primo_piano_il_programma() const;

    [[nodiscard]] termios modo() const;
    void imposta_modo(const termios& modo) const;
    void digita(std::string_view tasti) const;
    // I byte rimasti da leggere sul terminale, con il terminale già ripreso dalla shell.
    [[nodiscard]] std::string resto_sul_terminale() const;

    // Legge dal terminale finché compare `atteso`, entro il limite.
    bool attendi_testo(std::string_view atteso);
    // Vero se il lavoro dorme nella sua attesa di un byte (dorme_in_attesa()).
    [[nodiscard]] bool dorme() const { return dorme_in_attesa(lavoro_); }
    // Vero se ora il terminale è in modo non canonico e senza eco e il lavoro aspetta un byte.
    [[nodiscard]] bool aspetta_un_byte_da_grezzo() const;
    // Vero quando lo diventa, entro il limite.
    [[nodiscard]] bool attendi_grezzo() const;
    // Il prossimo cambio di stato del lavoro, fermo o finito (come da waitpid), entro il limite.
    std::optional<int> attendi_stato();
    // Vero quando il lavoro ha letto tutto ciò che è stato digitato, entro il limite.
    [[nodiscard]] bool attendi_letto() const;
    // Vero se il lavoro non è finito né fermo; la fine vista qui la dà poi attendi_stato().
    [[nodiscard]] bool in_attesa();
    // Senza aspettare: lo stato (come da waitpid) se da ultimo il lavoro si è fermato o è finito.
    std::optional<int> cambiato();
    // Il tempo di processore che il lavoro ha usato finora, in millisecondi, da /proc; vuoto
    // dove /proc non lo dice.
    [[nodiscard]] std::optional<long> tempo_di_processore() const;
    // Quante volte il lavoro è stato messo a dormire e risvegliato finora (i cambi di contesto,
    // volontari e no, da /proc); vuoto dove /proc non lo dice.
    [[nodiscard]] std::optional<long> risvegli() const;

private:
    int master_ = -1;
    int slave_ = -1;
    pid_t lavoro_ = -1;
    bool finito_ = true;
    std::optional<int> finale_;  // la fine vista da in_attesa(), non ancora data
    std::string letto_;
};

#endif

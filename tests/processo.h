// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_PROCESSO_H
#define MAGAZZINO_TEST_PROCESSO_H

#include "comune.h"

#include <sys/types.h>
#include <termios.h>
#include <optional>
#include <string>
#include <string_view>

// Il programma costruito, lanciato come processo figlio; ogni attesa entro limite_attesa.

struct come_avviare {
    bool su_terminale = true;      // uno pseudo-terminale come terminale di controllo
    bool ingresso_da_pipe = true;  // altrimenti lo standard input è il terminale
    bool ingresso_chiuso = false;  // lo standard input chiuso: il primo open() prende lo 0
    bool ignora_sighup = false;
    // Il terminale dice di scrivere in UTF-8 (IUTF8), come xterm, urxvt, VTE, tmux e ssh in un
    // locale UTF-8; senza, come un terminale a 8 bit, st o mlterm.
    bool utf8 = true;
    tcflag_t ingresso_in_piu = 0;  // flag d'ingresso lasciati accesi da un altro programma
    const char* uscita = nullptr;  // un file per lo standard output, al posto del solito
    bool uscita_chiusa = false;
    come_eseguire esecuzione{};
    const char* eseguibile = nullptr;  // un altro programma al posto di quello in prova
};

class figlio {
public:
    explicit figlio(const come_avviare& come);
    ~figlio();
    figlio(const figlio&) = delete;
    figlio& operator=(const figlio&) = delete;
    figlio(figlio&&) = delete;
    figlio& operator=(figlio&&) = delete;

    // Scrive sullo standard input del figlio; chiudi_ingresso() gli dà la fine dell'ingresso.
    // Anche un figlio che non legge, o che è già finito, lo riceve: la pipe resta aperta da
    // questa parte, e ciò che lui non ha letto resta da leggere in non_letto().
    void scrivi_ingresso(std::string_view testo) const;
    void chiudi_ingresso();
    // Ciò che il figlio non ha letto del suo standard input, dopo la sua fine.
    [[nodiscard]] std::string non_letto() const;
    // Scrive sul terminale, come se si premessero quei tasti.
    void digita(std::string_view tasti) const;
    // Legge ciò che il figlio scrive finché compare `atteso`; ritorna tutto ciò che ha letto.
    std::string leggi_fino_a(std::string_view atteso);
    // Tutto ciò che il figlio ha scritto su una pipe (senza terminale), fino alla sua fine.
    std::string leggi_tutto_uscita();
    std::string leggi_tutto_errori();

    [[nodiscard]] termios modo_terminale() const;
    void imposta_modo(const termios& modo) const;
    // Il modo del terminale prima che il figlio partisse.
    [[nodiscard]] const termios& modo_iniziale() const { return iniziale_; }
    // Vero quando il terminale è passato in modo non canonico e il figlio aspetta un byte, entro
    // il limite.
    bool attendi_modo_grezzo() const;
    // Vero quando il figlio ha letto tutto ciò che è stato digitato, entro il limite.
    [[nodiscard]] bool attendi_letto() const;
    // Lo stato di fine (come da waitpid), o vuoto se non è finito entro il limite.
    std::optional<int> attendi_fine();
    // Falso da quando è finito; lo stato resta per attendi_fine().
    [[nodiscard]] bool in_vita();
    // Ciò che il terminale mostra (l'eco compresa), finché per `ms` non arriva altro.
    std::string leggi_eco(int ms);
    // I byte rimasti da leggere sul terminale dopo la fine del figlio.
    [[nodiscard]] std::string resto_sul_terminale() const;
    void chiudi_terminale();
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int ingresso_ = -1;
    int letto_dal_figlio_ = -1;  // l'altro capo del suo standard input
    int uscita_ = -1;
    int errori_ = -1;
    bool finito_ = false;
    int stato_ = 0;
    termios iniziale_{};
};

#endif

// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_COMUNE_H
#define MAGAZZINO_TEST_COMUNE_H

#include <sys/types.h>
#include <termios.h>
#include <array>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <string_view>
#include <thread>

// Ciò che hanno in comune i test che lanciano il programma costruito come processo figlio, su
// uno pseudo-terminale o come lavoro di una shell.

// Ogni attesa ha un limite: un figlio che non finisce in tempo viene ucciso, e il test fallisce
// invece di restare appeso. Un'attesa giusta finisce appena accade ciò che aspetta; il limite è
// per un programma appeso, e nemmeno il più lento che gira qui lo raggiunge: con i sanitizzatori,
// sotto qemu, su due processori carichi. Il TIMEOUT di CTest per questi test gli sta sopra.
inline constexpr std::chrono::seconds limite_attesa{60};
constexpr long limite_ms() {
    return std::chrono::milliseconds(limite_attesa).count();
}

inline const std::string ingresso_consueto = "viti 100 dadi 250 bulloni 40 dadi\n";
inline const std::string risposta_consueta = "L'articolo  dadi  ha   250 pezzi in magazzino";

// Vero appena `vero_ora()` lo è, falso se non lo diventa entro il limite.
template <typename condizione>
bool entro_il_limite(condizione vero_ora) {
    const auto scadenza = std::chrono::steady_clock::now() + limite_attesa;
    while (!vero_ora()) {
        if (std::chrono::steady_clock::now() >= scadenza) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Vero se il processo `pid` dorme in poll() o select(), cioè nell'attesa di un byte, e non in un
// punto qualunque tra un passo e l'altro: dice che il programma è pronto, dove il modo del
// terminale da solo non basta (diventa grezzo un istante prima). Dove non c'è /proc, vero; dove
// /proc/PID/wchan non dice il nome (un nucleo senza kallsyms) non lo diventa mai.
bool dorme_in_attesa(pid_t pid);

// I byte di un tasto arrivano entro questo tempo l'uno dall'altro: il programma lo conta da
// quando legge il byte precedente.
inline constexpr std::chrono::milliseconds finestra_del_tasto{50};

// Misura le scritture di un tasto a pezzi. Solo se ogni pezzo è stato scritto del tutto entro la
// finestra da quando è cominciata la scrittura del precedente il programma, che la conta da
// quando legge quello, l'ha avuto in tempo; un giro in cui la macchina ha fatto tardare il test
// non prova nulla, e si rifà.
class cronometro_dei_pezzi {
public:
    template <typename scrittura>
    void scrivi(scrittura scrivi_il_pezzo) {
        const auto inizio = std::chrono::steady_clock::now();
        scrivi_il_pezzo();
        if (scritto_ &&
            std::chrono::steady_clock::now() - inizio_precedente_ >= finestra_del_tasto) {
            tenuta_ = false;
        }
        inizio_precedente_ = inizio;
        scritto_ = true;
    }
    // Vero se ogni pezzo è arrivato entro la finestra dal precedente.
    [[nodiscard]] bool tenuta() const { return tenuta_; }
    // Vero se la finestra aperta dall'ultimo pezzo non è ancora passata (o non ce n'è).
    [[nodiscard]] bool in_tempo() const {
        return tenuta_ && (!scritto_ || std::chrono::steady_clock::now() - inizio_precedente_ <
                                            finestra_del_tasto);
    }

private:
    std::chrono::steady_clock::time_point inizio_precedente_{};
    bool scritto_ = false;
    bool tenuta_ = true;
};

// Rifà `giro` finché uno tiene la finestra (giro() vero), al più `volte` volte; falso se nessuno
// l'ha tenuta: la macchina era troppo carica per provare il caso.
template <typename corpo>
bool entro_la_finestra(int volte, corpo giro) {
    for (int i = 0; i < volte; ++i) {
        if (giro()) {
            return true;
        }
    }
    return false;
}

// Tutti i campi di due modi del terminale, velocità comprese.
bool stesso_modo(const termios& a, const termios& b);
// Uno stato di waitpid() in parole: uscito, finito per un segnale, fermo.
std::string descrivi(int stato);
termios modo_di(int fd);
void scrivi_tutto(int fd, std::string_view testo);
// Una pipe i cui estremi si chiudono a ogni exec (pipe2() non c'è su macOS); falso se fallisce.
bool pipe_chiusa_a_exec(std::array<int, 2>& estremi);
// Legge ciò che c'è entro `ms`; falso a fine file o a scadenza.
bool leggi_un_po(int fd, std::string& dove, int ms);

// Vero se chi legge il terminale `slave` ha letto tutto ciò che vi si è scritto dal master.
bool tutto_letto(int slave);

// I byte rimasti da leggere sul terminale `fd`, dopo la fine del programma.
std::string resto_da_leggere(int fd);

// Come il figlio comincia il programma.
struct come_eseguire {
    int bloccato = 0;                 // un segnale che eredita bloccato, o 0
    const char* core_in = nullptr;    // una cartella dove lasciare il core, o nessun core
    int descrittori_in_piu = 0;       // descrittori aperti che eredita, come da un launcher
    const char* argomento = nullptr;  // un argomento sulla riga di comando, o nessuno
    const char* secondo = nullptr;    // e un secondo dopo di lui
    int chiuso = -1;                  // un descrittore standard che eredita chiuso, o nessuno
    int ripetizioni = 1;              // quante volte l'argomento, uno dopo l'altro (al più 400)
};

// Nel figlio, prima di ciò che il caso chiede: ogni segnale all'azione predefinita e sbloccato.
// Chi lancia i test dal background di uno script, o con nohup, ha INT, QUIT o HUP ignorati, ed
// exec passa al programma gli ignorati e i bloccati, che esso lascia tali: i casi non devono
// dipenderne.
void azioni_predefinite();
// L'ultimo passo di un figlio già preparato: senza core (i segnali mandati apposta non devono
// lasciarne) se non è chiesto, senza segnali bloccati ereditati dal test se non quello dato, poi
// il programma: quello costruito qui, o quello che dice la variabile MAGAZZINO_PROGRAMMA.
[[noreturn]] void esegui_programma(const come_eseguire& come = {});
// Il programma in prova: quello costruito qui, o quello che dice MAGAZZINO_PROGRAMMA.
const char* programma_in_prova();
// Come sopra, ma un altro eseguibile.
[[noreturn]] void esegui(const char* eseguibile, const come_eseguire& come);

// Vero se `segnale` è tra quelli che la variabile MAGAZZINO_SEGNALI_PERSI elenca (numeri separati
// da spazi): sotto un emulatore che non li recapita (qemu-user), lo script che ve lo lancia li
// scopre con tests/sonda_segnali e li dice qui; sul sistema vero la variabile non c'è.
bool segnale_perso(int segnale);
// L'emulatore sotto cui girano i test (MAGAZZINO_EMULATORE, per esempio qemu-aarch64-static), o
// nullptr sul sistema vero: solo lì un caso può essere saltato per un limite dell'emulatore.
const char* emulatore();

// Se un processo che non intercetta `segnale` ne lascerebbe il core in `cartella`: dipende dal
// sistema (core_pattern, limiti), non dal programma.
bool il_sistema_lascia_core(int segnale, const char* cartella);

// Una gara ripetuta: `giro(numero, scarto)` per ogni giro, con uno scarto a caso in
// microsecondi tra 0 e `scarto_massimo`, per al più `giri` giri o finché dura `durata`. Si ferma
// al primo giro sbagliato, che `giro` segnala con un fallimento di GoogleTest.
template <typename corpo>
int ripeti_gara(int giri, std::chrono::seconds durata, int scarto_massimo, corpo giro) {
    std::mt19937 caso{std::random_device{}()};
    std::uniform_int_distribution<int> scarto(0, scarto_massimo);
    const auto fine = std::chrono::steady_clock::now() + durata;
    int fatti = 0;
    while (fatti < giri && std::chrono::steady_clock::now() < fine) {
        if (!giro(fatti, std::chrono::microseconds(scarto(caso)))) {
            break;
        }
        ++fatti;
    }
    return fatti;
}

#endif

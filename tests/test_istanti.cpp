// SPDX-License-Identifier: MIT
// Ogni istante dell'attesa, posto apposta: il programma come job in primo piano, con lo shim
// istante caricato, che all'N-esima chiamata della libreria C manda un segnale, ferma il
// processo o dà una risposta rara del sistema. Un primo giro conta le chiamate; poi un giro per
// ogni chiamata e ogni azione, ciascuno giudicato con la regola di quell'azione. Il tasto è
// é (due byte) seguito da z: un tasto spezzato lascerebbe alla shell il suo secondo byte.
#include "comune.h"
#include "nome_caso.h"
#include "sessione.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

const std::string tasti_consueti = "\xc3\xa9z";

enum class regola {
    tasto,     // il tasto letto intero, la z lasciata, stato 0, nessun arresto
    arresto,   // un arresto, poi dopo fg come sopra
    chiusura,  // finisce per quel segnale
    // il sistema ha risposto male: stato 0 e nessun arresto; del tasto, i byte letti prima
    // dell'errore, e il resto resta al terminale nel suo ordine
    risposta,
    // il terminale è passato a un altro gruppo: il tasto letto intero e la z lasciata, stato 0;
    // un arresto, se il programma ha visto il terminale d'altri prima di finire (poi fg), o
    // nessuno, e allora il modo dell'attesa può restare a chi ha il terminale
    passaggio,
    // la sorveglianza dei segnali non si può preparare: nessuna attesa, il terminale mai
    // grezzo, stato 0 e nessun arresto
    rinuncia,
    // il sistema risponde male da lì in poi: l'attesa finisce, stato 0 e nessun arresto, senza
    // girare a vuoto; del tasto, quel che ha letto
    fine,
};

struct azione_istante {
    const char* nome;
    const char* comando;  // per MAGAZZINO_ISTANTE, dopo "N:"
    regola attesa;
    int segnale;                        // quello che deve chiudere, per la regola chiusura
    std::vector<std::string> chiamate;  // solo a queste chiamate; vuoto: a tutte
    // I tasti, e ciò che ne resta se il tasto è letto intero. Un byte che comincia un carattere,
    // da solo: sul terminale senza IUTF8 è un tasto da sé.
    std::string tasti = tasti_consueti;
    std::string resto = "z";
    // Quanto aspettare, con il programma già grezzo nella sua attesa, prima dei tasti: oltre i
    // 20 ms con cui un'attesa senza il descrittore degli arresti si sveglia da sé.
    int pausa_ms = 0;
    std::array<int, 3> ignorati{};        // i segnali che il programma eredita ignorati
    bool solo_la_prima = false;           // delle chiamate scelte, solo la prima
    bool ingresso_dal_terminale = false;  // il dialogo digitato sul terminale, non da una pipe
    int bloccato = 0;                     // un segnale che il programma eredita bloccato
};

void PrintTo(const azione_istante& a, std::ostream* os) {
    *os << a.nome;
}

#if defined(MAGAZZINO_ISTANTE)
// Il modo del terminale, l'uscita e ciò che resta, di un giro.
struct giro {
    std::optional<int> stato;
    int arresti = 0;
    bool digitato = false;
    termios prima{};
    termios dopo{};
    std::string resto;
    std::string problema;          // vuoto se il giro si è svolto fino alla fine
    bool passato = false;          // lo shim ha dato il terminale a un altro gruppo
    bool grezzo_da_fermo = false;  // fermo con il modo dell'attesa ancora sul terminale
};

class registro_temporaneo {
public:
    registro_temporaneo() {
        // Sotto TMPDIR, se c'è: chi fa girare i test e poi li interrompe sa dove ripulire.
        std::string modello =
            (std::filesystem::temp_directory_path() / "magazzino-istanti-XXXXXX").string();
        const int fd = ::mkstemp(modello.data());
        if (fd >= 0) {
            ::close(fd);
            percorso_ = modello;
        }
    }
    ~registro_temporaneo() {
        if (!percorso_.empty()) {
            ::unlink(percorso_.c_str());
        }
    }
    registro_temporaneo(const registro_temporaneo&) = delete;
    registro_temporaneo& operator=(const registro_temporaneo&) = delete;
    registro_temporaneo(registro_temporaneo&&) = delete;
    registro_temporaneo& operator=(registro_temporaneo&&) = delete;
    [[nodiscard]] const std::string& percorso() const { return percorso_; }
    [[nodiscard]] std::vector<std::string> chiamate() const {
        std::vector<std::string> fuori;
        std::ifstream f(percorso_);
        for (std::string riga; std::getline(f, riga);) {
            fuori.push_back(riga);
        }
        return fuori;
    }

private:
    std::string percorso_;
};

// Un giro: il programma come job in primo piano; i tasti appena dorme grezzo nella sua attesa,
// fg a ogni arresto; finché finisce, entro il limite.
giro un_giro(const std::string& registro, const std::string& istante, const std::string& tasti,
             int pausa_ms = 0, const std::array<int, 3>& ignorati = {},
             bool ingresso_dal_terminale = false, int bloccato = 0,
             const std::optional<termios>& modo_da_fermo = std::nullopt) {
    giro g;
    sessione s;
    g.prima = s.modo();
    ::setenv("MAGAZZINO_ISTANTI_REGISTRO", registro.c_str(), 1);
    if (!istante.empty()) {
        ::setenv("MAGAZZINO_ISTANTE", istante.c_str(), 1);
    }
    ::setenv("LD_PRELOAD", MAGAZZINO_ISTANTE, 1);
    come_lanciare come;
    come.ignorati = ignorati;
    come.ingresso_dal_terminale = ingresso_dal_terminale;
    come.bloccato = bloccato;
    s.lancia(come, ingresso_consueto);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("MAGAZZINO_ISTANTE");
    ::unsetenv("MAGAZZINO_ISTANTI_REGISTRO");
    const auto scadenza = std::chrono::steady_clock::now() + limite_attesa;
    while (std::chrono::steady_clock::now() < scadenza) {
        if (const std::optional<int> stato = s.cambiato()) {
            if (WIFSTOPPED(*stato)) {
                if (++g.arresti > 2) {
                    g.problema = "fermo di nuovo dopo due fg";
                    return g;
                }
                // Come una shell: si riprende il terminale con il suo modo (o con un altro,
                // che l'utente ha messo intanto), poi fg.
                if (!stesso_modo(s.modo(), g.prima)) {
                    g.grezzo_da_fermo = true;
                }
                s.riprendi_terminale();
                s.imposta_modo(modo_da_fermo.value_or(g.prima));
                s.porta_in_primo_piano();
                continue;
            }
            g.stato = stato;
            s.riprendi_terminale();
            g.dopo = s.modo();
            g.resto = s.resto_sul_terminale();
            return g;
        }
        if (!g.digitato && s.aspetta_un_byte_da_grezzo()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pausa_ms));
            s.digita(tasti);
            g.digitato = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g.problema = "non finisce";
    return g;
}
// La regola dell'azione, su un giro: vuoto se la rispetta. `lasciato` se il modo dell'attesa
// va lasciato al terminale: il programma l'ha visto servire un altro gruppo quando stava per
// renderlo, e il modo è allora di quel gruppo.
std::string giudica(const azione_istante& a, const giro& g, bool lasciato = false) {
    if (!g.problema.empty()) {
        return g.problema;
    }
    if (a.attesa == regola::passaggio) {
        lasciato = g.passato && g.arresti == 0 && !stesso_modo(g.prima, g.dopo);
    }
    if (lasciato) {
        if ((g.dopo.c_lflag & (ICANON | ECHO)) != 0) {
            return "il modo dell'attesa non è lasciato al gruppo che ha il terminale";
        }
    } else if (!stesso_modo(g.prima, g.dopo)) {
        return "il terminale non torna com'era";
    }
    const int stato = *g.stato;
    // SIGSTOP non si intercetta: ferma il processo com'è, e il modo lo rimette la ripresa.
    if (a.attesa == regola::arresto && g.grezzo_da_fermo &&
        !std::string_view(a.comando).starts_with("SIGSTOP")) {
        return "fermo con il terminale ancora grezzo";
    }
    switch (a.attesa) {
        case regola::rinuncia:
            if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
                return "finisce così: " + descrivi(stato);
            }
            if (g.arresti != 0) {
                return std::to_string(g.arresti) + " arresti";
            }
            return g.digitato ? "ha aspettato il tasto" : "";
        case regola::tasto:
        case regola::arresto:
        case regola::passaggio:
            if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
                return "finisce così: " + descrivi(stato);
            }
            if (a.attesa == regola::passaggio ? g.arresti > (g.passato ? 1 : 0)
                : a.attesa == regola::tasto   ? g.arresti != 0
                                              : g.arresti != 1) {
                return std::to_string(g.arresti) + " arresti";
            }
            if (g.resto != a.resto) {
                return "resta «" + g.resto + "», non «" + a.resto + "»";
            }
            return {};
        case regola::chiusura:
            if (!WIFSIGNALED(stato) || WTERMSIG(stato) != a.segnale) {
                return "finisce così: " + descrivi(stato);
            }
            return {};
        case regola::fine:
            if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
                return "finisce così: " + descrivi(stato);
            }
            return g.arresti != 0 ? std::to_string(g.arresti) + " arresti" : "";
        case regola::risposta:
            if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
                return "finisce così: " + descrivi(stato);
            }
            if (g.arresti != 0) {
                return std::to_string(g.arresti) + " arresti";
            }
            // Un errore a metà del tasto lo chiude con quel che ha letto: resta la coda dei
            // tasti, o tutto, o nulla se il programma è finito prima che li si digitasse.
            if (!a.tasti.ends_with(g.resto) ||
                (g.resto.empty() && g.digitato && !a.resto.empty())) {
                return "resta «" + g.resto + "»";
            }
            return {};
    }
    return "regola sconosciuta";
}

// Il giro senza azioni che conta le chiamate dell'attesa, giudicato con la regola del tasto, e
// la prima attesa, poll() o select(). Senza chiamate, il programma non carica lo shim.
struct giro_contato {
    giro senza;
    std::string problema;  // vuoto se il giro rispetta la regola
    std::vector<std::string> chiamate;
    std::string attesa;      // il nome della prima poll() o select(), vuoto se non c'è
    std::size_t numero = 0;  // il suo numero, da 1
};

giro_contato conta_il_giro(bool ingresso_dal_terminale = false) {
    giro_contato c;
    const registro_temporaneo conto;
    if (conto.percorso().empty()) {
        c.problema = "nessun file per il registro";
        return c;
    }
    c.senza = un_giro(conto.percorso(), "", tasti_consueti, 0, {}, ingresso_dal_terminale);
    c.problema = giudica({"senza istante", "", regola::tasto, 0, {}}, c.senza);
    c.chiamate = conto.chiamate();
    const auto a = std::find_if(c.chiamate.begin(), c.chiamate.end(),
                                [](const std::string& n) { return n == "poll" || n == "select"; });
    if (a != c.chiamate.end()) {
        c.attesa = *a;
        c.numero = static_cast<std::size_t>(a - c.chiamate.begin()) + 1;
    }
    return c;
}

// Gli istanti da provare: ogni chiamata, ma di una serie di chiamate uguali una dopo l'altra (il
// giro che installa o rende i gestori di trenta segnali) le prime due e le ultime due: l'entrata
// nel ciclo, un passo qualunque, l'uscita.
std::vector<std::size_t> istanti_da_provare(const std::vector<std::string>& chiamate) {
    std::vector<std::size_t> fuori;
    for (std::size_t inizio = 0; inizio < chiamate.size();) {
        std::size_t fine = inizio;
        while (fine < chiamate.size() && chiamate[fine] == chiamate[inizio]) {
            ++fine;
        }
        for (std::size_t i = inizio; i < fine; ++i) {
            if (i < inizio + 2 || i + 2 >= fine) {
                fuori.push_back(i + 1);  // le chiamate si contano da 1
            }
        }
        inizio = fine;
    }
    return fuori;
}
#endif

const std::vector<std::string> letture{"read"};
const std::vector<std::string> attese{"poll", "select"};
const std::vector<std::string> modi{"tcgetattr"};
const std::vector<std::string> impostazioni{"tcsetattr"};
const std::vector<std::string> gruppi{"tcgetpgrp"};
const std::vector<std::string> sorveglianze{"signalfd", "sigpending", "close"};
const std::vector<std::string> canale{"pipe", "fcntl"};
// Tutte le altre: tcsetattr no, perché un modo che non si lascia rimettere resta quello che è.
const std::vector<std::string> altre{
    "open",       "close",     "poll", "select",   "tcgetpgrp", "ioctl", "sigprocmask",
    "sigpending", "sigaction", "kill", "signalfd", "pipe",      "fcntl"};

class Istanti : public ::testing::TestWithParam<azione_istante> {};

TEST_P(Istanti, OgniChiamataDellAttesa) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const azione_istante& a = GetParam();
    const registro_temporaneo conto;
    ASSERT_FALSE(conto.percorso().empty());
    const giro senza =
        un_giro(conto.percorso(), "", a.tasti, 0, a.ignorati, a.ingresso_dal_terminale, a.bloccato);
    ASSERT_EQ(giudica({"senza istante", "", regola::tasto, 0, {}, a.tasti, a.resto}, senza), "");
    const std::vector<std::string> chiamate = conto.chiamate();
    if (chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    int provati = 0;
    for (const std::size_t n : istanti_da_provare(chiamate)) {
        const std::string& chiamata = chiamate[n - 1];
        if (!a.chiamate.empty() &&
            std::find(a.chiamate.begin(), a.chiamate.end(), chiamata) == a.chiamate.end()) {
            continue;
        }
        if (a.solo_la_prima && provati > 0) {
            break;
        }
        // La pipe dei gestori si fa prima che il terminale si tocchi: le chiamate dopo la prima
        // domanda del gruppo sono di altri (gcov, nella build della copertura, scrive i suoi
        // conti all'uscita).
        if (a.attesa == regola::rinuncia &&
            std::find(chiamate.begin(), chiamate.begin() + static_cast<std::ptrdiff_t>(n - 1),
                      "tcgetpgrp") != chiamate.begin() + static_cast<std::ptrdiff_t>(n - 1)) {
            break;
        }
        const registro_temporaneo registro;
        const registro_temporaneo messi;
        // Con le sole chiamate scelte, quella con il suo nome: i giri dell'attesa che si
        // sveglia ogni 20 ms dipendono dal tempo.
        const std::string dove =
            std::to_string(n) + (a.chiamate.empty() ? std::string() : "@" + chiamata);
        ::setenv("MAGAZZINO_ISTANTI_MODI", messi.percorso().c_str(), 1);
        giro g = un_giro(registro.percorso(), dove + ":" + a.comando, a.tasti, a.pausa_ms,
                         a.ignorati, a.ingresso_dal_terminale, a.bloccato);
        ::unsetenv("MAGAZZINO_ISTANTI_MODI");
        // Con SIGTTOU che lo fermerebbe, nessun modo passa a un terminale che serve un altro
        // gruppo (se chi lancia il programma lo ignora, tcsetattr() passa comunque).
        const bool ttou_ignorato =
            std::find(a.ignorati.begin(), a.ignorati.end(), SIGTTOU) != a.ignorati.end();
        for (const std::string& m : ttou_ignorato ? std::vector<std::string>{} : messi.chiamate()) {
            EXPECT_EQ(m.find("da fuori"), std::string::npos)
                << a.nome << " alla chiamata " << n << " (" << chiamata
                << "): il modo messo al terminale di un altro gruppo";
        }
        const std::vector<std::string> fatte = registro.chiamate();
        g.passato = std::find(fatte.begin(), fatte.end(), "passa") != fatte.end();
        // L'ultima domanda del gruppo è quella che decide se il modo si rende.
        const bool ultima_del_gruppo =
            chiamata == "tcgetpgrp" && std::find(chiamate.begin() + static_cast<std::ptrdiff_t>(n),
                                                 chiamate.end(), "tcgetpgrp") == chiamate.end();
        EXPECT_EQ(
            giudica(a, g, a.attesa == regola::tasto && a.chiamate == gruppi && ultima_del_gruppo),
            "")
            << a.nome << " alla chiamata " << n << " (" << chiamata << ") di " << chiamate.size();
        ++provati;
    }
    RecordProperty("istanti", provati);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Attesa, Istanti,
    ::testing::Values(
        azione_istante{"SIGCONT prima", "SIGCONT:prima", regola::tasto, 0, {}},
        azione_istante{"SIGCONT dopo", "SIGCONT:dopo", regola::tasto, 0, {}},
        azione_istante{"SIGWINCH prima", "SIGWINCH:prima", regola::tasto, 0, {}},
        azione_istante{"SIGCHLD dopo", "SIGCHLD:dopo", regola::tasto, 0, {}},
        azione_istante{"SIGTSTP prima", "SIGTSTP:prima", regola::arresto, 0, {}},
        azione_istante{"SIGTSTP dopo", "SIGTSTP:dopo", regola::arresto, 0, {}},
        azione_istante{"SIGTTIN prima", "SIGTTIN:prima", regola::arresto, 0, {}},
        azione_istante{"SIGTTOU dopo", "SIGTTOU:dopo", regola::arresto, 0, {}},
        azione_istante{"SIGTTOU prima", "SIGTTOU:prima", regola::arresto, 0, {}},
        // Un SIGCONT mentre il modo si rende per l'arresto lo annulla.
        azione_istante{"SIGTTOU prima, poi SIGCONT mentre il modo si rende",
                       "SIGTTOU:prima;tcsetattr:SIGCONT:prima", regola::tasto, 0, attese},
        azione_istante{"SIGSTOP prima", "SIGSTOP:prima", regola::arresto, 0, {}},
        azione_istante{"SIGSTOP dopo", "SIGSTOP:dopo", regola::arresto, 0, {}},
        azione_istante{"SIGINT prima", "SIGINT:prima", regola::chiusura, SIGINT, {}},
        azione_istante{"SIGTERM dopo", "SIGTERM:dopo", regola::chiusura, SIGTERM, {}},
        // Con lo standard input sul terminale, un segnale che chiude prima che il
        // modo grezzo ci sia non tocca il terminale.
        azione_istante{"SIGINT prima, con lo standard input dal terminale",
                       "SIGINT:prima",
                       regola::chiusura,
                       SIGINT,
                       {},
                       tasti_consueti,
                       "z",
                       0,
                       {},
                       false,
                       true},
        azione_istante{"SIGHUP prima", "SIGHUP:prima", regola::chiusura, SIGHUP, {}},
        // SIGCONT bloccato da chi ha lanciato il programma: l'attesa lo sblocca, e
        // alla fine lo blocca di nuovo, lui solo.
        azione_istante{"SIGTERM prima, con SIGCONT bloccato",
                       "SIGTERM:prima",
                       regola::chiusura,
                       SIGTERM,
                       {},
                       tasti_consueti,
                       "z",
                       0,
                       {},
                       false,
                       false,
                       SIGCONT},
        azione_istante{"EINTR da read", "EINTR", regola::tasto, 0, letture},
        azione_istante{"EINTR da poll o select", "EINTR", regola::tasto, 0, attese},
        azione_istante{"EINTR da tcsetattr", "EINTR", regola::tasto, 0, impostazioni},
        // Dopo una lettura interrotta errno resta EINTR: la domanda se ci sono altri
        // byte, che risponde 0 senza toccarlo, non deve girare a vuoto.
        azione_istante{"EINTR da read, poi un byte da solo", "EINTR", regola::tasto, 0, letture,
                       "\xc3", ""},
        azione_istante{"EIO da read", "EIO", regola::risposta, 0, letture},
        azione_istante{"EIO da tcgetattr", "EIO", regola::risposta, 0, modi},
        // Ogni chiamata che fallisce, anche quelle che qui non falliscono mai: il
        // programma va avanti o finisce l'attesa, ma non si ferma né si appende.
        azione_istante{"EIO da ogni altra chiamata", "EIO", regola::risposta, 0, altre},
        // Senza il descrittore degli arresti l'attesa li guarda ogni 20 ms; senza
        // sigpending() non ne vede uno in sospeso; un close() che fallisce non
        // cambia nulla: il tasto si legge intero.
        azione_istante{"EIO da signalfd, sigpending o close", "EIO", regola::tasto, 0, sorveglianze,
                       tasti_consueti, "z", 100},
        // Da lì in poi: un terminale che non risponde più non fa girare a
        // vuoto l'attesa. Una lettura interrotta lascia errno a EINTR, e la fine
        // del terminale non è un'altra interruzione.
        azione_istante{"EIO da ogni poll o select, da lì in poi", "EIO:sempre", regola::fine, 0,
                       attese},
        azione_istante{"EIO da ogni read, da lì in poi", "EIO:sempre", regola::fine, 0, letture},
        azione_istante{"EINTR da read, poi read che risponde sempre 0", "EINTR;read:EOF:sempre",
                       regola::fine, 0, letture},
        // Un terminale che rifiuta il modo grezzo, con gli arresti ignorati: nessun
        // arresto da aspettare, l'attesa finisce.
        azione_istante{"EIO da ogni tcsetattr, con gli arresti ignorati",
                       "EIO:sempre",
                       regola::fine,
                       0,
                       impostazioni,
                       tasti_consueti,
                       "z",
                       0,
                       {SIGTSTP, SIGTTIN, SIGTTOU},
                       true},
        // Senza la pipe dei gestori una ripresa non sveglierebbe l'attesa: il
        // programma non aspetta.
        azione_istante{"EIO da pipe o fcntl", "EIO", regola::rinuncia, 0, canale},
        // Un segnale che chiude, e un altro mentre il suo gestore rende il
        // terminale: il processo finisce per il primo.
        azione_istante{"SIGINT, poi SIGTERM dal suo gestore",
                       "SIGINT:prima;sigaction:SIGTERM:prima",
                       regola::chiusura,
                       SIGINT,
                       {}},
        // Un arresto ignorato da chi ha lanciato il programma non toglie la
        // sorveglianza agli altri.
        azione_istante{"SIGTTOU prima, con SIGTSTP ignorato",
                       "SIGTTOU:prima",
                       regola::arresto,
                       0,
                       {},
                       tasti_consueti,
                       "z",
                       0,
                       {SIGTSTP}},
        azione_istante{"nessun gruppo", "gruppo:0", regola::risposta, 0, gruppi},
        azione_istante{"un altro gruppo", "gruppo:altro", regola::tasto, 0, gruppi},
        azione_istante{"il gruppo 1", "gruppo:1", regola::tasto, 0, gruppi},
        // Senza gruppo già al primo sguardo l'attesa non comincia: nessun segnale
        // al gruppo, il terminale mai grezzo.
        azione_istante{"nessun gruppo al primo sguardo",
                       "gruppo:0",
                       regola::rinuncia,
                       0,
                       gruppi,
                       tasti_consueti,
                       "z",
                       0,
                       {},
                       true},
        // Senza il modo del terminale, un segnale che chiude poi lo lascia com'è:
        // anche lo standard input, se è il terminale.
        azione_istante{"EIO da tcgetattr, poi SIGTERM, con lo standard input dal terminale",
                       "EIO;sigpending:SIGTERM:prima",
                       regola::chiusura,
                       SIGTERM,
                       modi,
                       tasti_consueti,
                       "z",
                       0,
                       {},
                       false,
                       true},
        // Il terminale passa davvero a un altro gruppo: a ogni istante, e subito dopo
        // una ripresa, appena prima che il modo grezzo si rimetta.
        azione_istante{"il terminale a un altro", "passa", regola::passaggio, 0, {}},
        // Una ripresa dopo la quale il modo non si lascia più leggere: l'attesa finisce.
        azione_istante{"SIGCONT, poi EIO da tcgetattr",
                       "SIGCONT:prima;tcgetattr:EIO",
                       regola::risposta,
                       0,
                       {}},
        // E il modo che poi non si lascia leggere: il programma, fuori dal primo piano, si
        // ferma per il SIGTTOU che il terminale gli ha dato.
        azione_istante{"SIGCONT, poi il terminale a un altro e il modo che non si legge",
                       "SIGCONT:prima;tcsetattr:passa;tcgetattr:EIO",
                       regola::passaggio,
                       0,
                       {}},
        azione_istante{"SIGCONT, poi il terminale a un altro",
                       "SIGCONT:prima;tcsetattr:passa",
                       regola::passaggio,
                       0,
                       {}}),
    nome_caso{});

// Un terminale che accetta il modo grezzo solo in parte: tcsetattr() riesce, ma un flag che il
// programma spegne resta acceso (o VMIN, VTIME non sono quelli chiesti). Il programma lo vede
// rileggendo il modo, rende quello di prima e non aspetta: un tasto digitato intanto resta tutto
// al terminale.
class ModoRifiutato : public ::testing::TestWithParam<const char*> {};

TEST_P(ModoRifiutato, NonAspetta) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const std::string campo = GetParam();
    const registro_temporaneo registro;
    ASSERT_FALSE(registro.percorso().empty());
    const giro g =
        un_giro(registro.percorso(), "1@tcsetattr:forza:" + campo + ":sempre", tasti_consueti);
    if (registro.chiamate().empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_EQ(g.problema, "") << campo;
    EXPECT_TRUE(stesso_modo(g.prima, g.dopo)) << campo << ": il terminale non torna com'era";
    EXPECT_TRUE(WIFEXITED(*g.stato) && WEXITSTATUS(*g.stato) == 0)
        << campo << ": " << descrivi(*g.stato);
    EXPECT_EQ(g.arresti, 0) << campo;
    if (g.digitato) {
        EXPECT_EQ(g.resto, tasti_consueti) << campo << ": il programma ha letto il tasto";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Modo, ModoRifiutato,
                         ::testing::Values("BRKINT", "ICRNL", "INLCR", "IGNCR", "INPCK", "PARMRK",
                                           "ISTRIP", "IXON", "IXOFF", "ECHO", "ICANON", "IEXTEN",
                                           "ISIG", "VMIN", "VTIME"),
                         [](const ::testing::TestParamInfo<const char*>& caso) {
                             return std::string(caso.param);
                         });

// SIGSTOP, che il programma non vede, e una shell che da fermo gli lascia il terminale grezzo;
// dopo fg tcsetattr() fallisce una volta. Il modo che serve c'è già: l'attesa va avanti.
TEST(Modo, GiaGrezzoAncheSeTcsetattrFallisce) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const giro_contato contato = conta_il_giro();
    ASSERT_EQ(contato.problema, "");
    if (contato.chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_FALSE(contato.attesa.empty());
    termios grezzo = contato.senza.prima;
    grezzo.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | PARMRK |
                                             ISTRIP | IXON | IXOFF);
    grezzo.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    grezzo.c_cc[VMIN] = 1;
    grezzo.c_cc[VTIME] = 0;
    const registro_temporaneo registro;
    const giro g = un_giro(registro.percorso(),
                           std::to_string(contato.numero) + ":SIGSTOP:prima;tcsetattr:EIO",
                           tasti_consueti, 0, {}, false, 0, grezzo);
    EXPECT_EQ(giudica({"SIGSTOP, poi EIO", "SIGSTOP", regola::arresto, 0, {}}, g), "");
#endif
}

// Un terminale che, con il modo grezzo, cambia anche un campo che il programma non tocca; poi il
// capo della sessione finisce (il terminale non serve più alcun gruppo) e arriva SIGTERM. Il modo
// sul terminale è ancora quello che l'attesa ha trovato applicato: il gestore lo rende.
TEST(Modo, QuelloApplicatoDalTerminaleSiRendeAncheSenzaGruppo) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const giro_contato contato = conta_il_giro();
    ASSERT_EQ(contato.problema, "");
    if (contato.chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_FALSE(contato.attesa.empty());
    const registro_temporaneo registro;
    const giro g =
        un_giro(registro.percorso(),
                "1@tcsetattr:forza:VEOF;" + contato.attesa + ":SIGTERM:prima;tcgetpgrp:gruppo:0",
                tasti_consueti);
    EXPECT_EQ(giudica({"VEOF", "", regola::chiusura, SIGTERM, {}}, g), "");
#endif
}

// Il tempo di un tasto a metà, sull'orologio del programma: lo shim lo fa saltare avanti di J ms
// tra il primo byte e la domanda di quanto manca, e dice per quanto il programma chiede di
// dormire. Il byte è ESC, da solo: il resto di una sequenza può arrivare fino a 50 ms dopo di
// lui, e passati i 50 ms si guarda la coda senza aspettare. Senza il descrittore degli
// arresti (MAGAZZINO_RAMI_ALTRUI) l'attesa si sveglia anche ogni 20 ms.
struct salto {
    const char* nome;
    int ms;
};

void PrintTo(const salto& s, std::ostream* os) {
    *os << s.nome;
}

class Tempi : public ::testing::TestWithParam<salto> {};

TEST_P(Tempi, DormeQuantoManca) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const salto& t = GetParam();
    const azione_istante solo{t.nome, "", regola::tasto, 0, {}, "\x1b", ""};
    const registro_temporaneo conto;
    ASSERT_FALSE(conto.percorso().empty());
    ASSERT_EQ(giudica(solo, un_giro(conto.percorso(), "", solo.tasti)), "");
    const std::vector<std::string> chiamate = conto.chiamate();
    if (chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    // La lettura del byte: la prima dopo che il terminale è grezzo.
    const auto grezzo = std::find(chiamate.begin(), chiamate.end(), "tcsetattr");
    const auto lettura = std::find(grezzo, chiamate.end(), "read");
    ASSERT_NE(lettura, chiamate.end());
    const long n = lettura - chiamate.begin() + 1;

    const registro_temporaneo registro;
    const registro_temporaneo sonni;
    ::setenv("MAGAZZINO_ISTANTI_ATTESE", sonni.percorso().c_str(), 1);
    const giro g = un_giro(registro.percorso(),
                           std::to_string(n) + ":orologio:" + std::to_string(t.ms), solo.tasti);
    ::unsetenv("MAGAZZINO_ISTANTI_ATTESE");
    ASSERT_EQ(giudica(solo, g), "") << t.nome;
    // La prima attesa dopo il byte che non sia la domanda senza attesa se altri byte sono in coda.
    long chiesti = 0;
    for (const std::string& riga : sonni.chiamate()) {
        const long numero = std::stol(riga);
        const long ms = std::stol(riga.substr(riga.find(' ') + 1));
        if (numero > n && ms != 0) {
            chiesti = ms;
            break;
        }
    }
    long atteso = std::max(0, 50 - t.ms);
#if defined(MAGAZZINO_RAMI_ALTRUI)
    atteso = std::min(atteso, 20L);
#endif
    EXPECT_EQ(chiesti, atteso) << t.nome;
#endif
}

INSTANTIATE_TEST_SUITE_P(Attesa, Tempi,
                         ::testing::Values(salto{"subito", 0}, salto{"dopo 30 ms", 30},
                                           salto{"dopo 49 ms", 49}, salto{"dopo 50 ms", 50},
                                           salto{"dopo 60 ms", 60}),
                         nome_caso{});

// Un segnale che sveglia l'attesa senza fermarla, dopo un arresto e fg: il terminale resta
// grezzo. Il modo di prima gli torna solo a ogni arresto e alla fine: un istante di modo
// canonico in mezzo farebbe apparire a video, e aspettare una riga, un tasto premuto lì.
class DopoLArresto : public ::testing::TestWithParam<const char*> {};

TEST_P(DopoLArresto, IlModoNonTornaIndietro) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const std::string segnale = GetParam();
    const giro_contato contato = conta_il_giro();
    ASSERT_EQ(contato.problema, "");
    if (contato.chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_FALSE(contato.attesa.empty());
    // SIGTTOU, che un gestore annota, alla prima attesa; poi il modo di prima reso per l'arresto,
    // e dopo fg il segnale alla prima attesa del giro che segue.
    const std::string comando = std::to_string(contato.numero) + ":SIGTTOU:prima;tcsetattr:nulla;" +
                                contato.attesa + ":" + segnale + ":prima";
    const registro_temporaneo registro;
    const registro_temporaneo messi_dal_programma;
    ::setenv("MAGAZZINO_ISTANTI_MODI", messi_dal_programma.percorso().c_str(), 1);
    const giro g = un_giro(registro.percorso(), comando, tasti_consueti);
    ::unsetenv("MAGAZZINO_ISTANTI_MODI");
    ASSERT_EQ(giudica({segnale.c_str(), "", regola::arresto, 0, {}}, g), "") << segnale;
    const std::vector<std::string> messi = messi_dal_programma.chiamate();
    EXPECT_EQ(std::count(messi.begin(), messi.end(), "canonico"), g.arresti + 1)
        << segnale << ": il modo di prima reso fuori da un arresto";
#endif
}

INSTANTIATE_TEST_SUITE_P(Attesa, DopoLArresto, ::testing::Values("SIGCONT", "SIGWINCH", "SIGCHLD"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

// Da fermo l'utente cambia il modo del terminale (stty), poi fg; un segnale che chiude arriva
// prima che il programma abbia ripreso il terminale: il modo resta quello nuovo, anche con lo
// standard input sul terminale.
class ModoCambiatoDaFermo : public ::testing::TestWithParam<const char*> {};

TEST_P(ModoCambiatoDaFermo, Resta) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const char* chiamata = GetParam();
    const giro_contato contato = conta_il_giro(true);
    ASSERT_EQ(contato.problema, "");
    if (contato.chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_FALSE(contato.attesa.empty());
    // SIGTTOU alla prima attesa; il modo di prima reso per l'arresto; dopo fg, SIGTERM alla
    // chiamata data del giro che segue.
    const std::string comando = std::to_string(contato.numero) + ":SIGTTOU:prima;tcsetattr:nulla;" +
                                chiamata + ":SIGTERM:prima";
    termios nuovo = contato.senza.prima;
    nuovo.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    nuovo.c_cc[VEOF] = 1;
    const registro_temporaneo registro;
    const giro g = un_giro(registro.percorso(), comando, tasti_consueti, 0, {}, true, 0, nuovo);
    ASSERT_TRUE(g.problema.empty()) << g.problema;
    ASSERT_TRUE(g.stato.has_value());
    EXPECT_TRUE(WIFSIGNALED(*g.stato) && WTERMSIG(*g.stato) == SIGTERM) << descrivi(*g.stato);
    EXPECT_EQ(g.arresti, 1);
    EXPECT_TRUE(stesso_modo(g.dopo, nuovo))
        << "SIGTERM a " << chiamata << ": il terminale non ha più il modo messo da fermo";
#endif
}

INSTANTIATE_TEST_SUITE_P(Attesa, ModoCambiatoDaFermo, ::testing::Values("tcgetpgrp", "tcgetattr"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

// Gli altri processi del lavoro, come `cat` in `magazzino | cat &`: il programma che legge dal
// background si ferma mandando SIGTTIN al suo gruppo, ma solo se quell'arresto lo fermerebbe
// davvero; e se il terminale torna al gruppo prima che esso si fermi, riprende anche gli altri.
// Il programma si ferma con lo shim alla sua prima chiamata, perché l'altro entri nel gruppo prima
// che l'attesa cominci.
struct caso_compagno {
    const char* nome;
    std::array<int, 3> ignorati;
    int bloccato;
    const char* poi;           // la seconda azione dello shim, o vuoto
    bool in_primo_piano_dopo;  // al secondo arresto il terminale torna al lavoro
};

void PrintTo(const caso_compagno& c, std::ostream* os) {
    *os << c.nome;
}

#if defined(MAGAZZINO_ISTANTE)
// Dove il compagno risponde alla domanda del test: un byte per ogni segnale di domanda.
int risposta_del_compagno = -1;

extern "C" void rispondi_al_test(int /*segnale*/) {
    const int errno_salvato = errno;
    const char byte = 'r';
    [[maybe_unused]] const ssize_t scritti = ::write(risposta_del_compagno, &byte, 1);
    errno = errno_salvato;
}

// La domanda ha un numero più alto di SIGTTIN: Linux consegna per primo il segnale in
// sospeso dal numero più basso, così un SIGTTIN che aspetta ancora ferma il compagno prima che
// risponda. Nessun tempo da supporre: dopo la fine del programma ogni suo kill() è già in sospeso.
constexpr int domanda_al_compagno = SIGURG;
static_assert(domanda_al_compagno > SIGTTIN);

// Un altro processo nel gruppo del lavoro, che dorme finché lo si uccide.
class compagno {
public:
    explicit compagno(pid_t gruppo) {
        std::array<int, 2> tubo{-1, -1};
        if (::pipe2(tubo.data(), O_CLOEXEC) != 0) {
            return;
        }
        risposta_del_compagno = tubo[1];
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, gruppo);
            struct sigaction azione {};
            azione.sa_handler = rispondi_al_test;
            sigemptyset(&azione.sa_mask);
            ::sigaction(domanda_al_compagno, &azione, nullptr);
            rispondi_al_test(0);  // pronto: da qui una domanda ha chi risponde
            for (;;) {
                ::pause();
            }
        }
        ::close(tubo[1]);
        risposte_ = tubo[0];
        if (pid_ > 0) {
            ::setpgid(pid_, gruppo);
            pronto_ = risposta();
        }
    }
    ~compagno() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int stato = 0;
            ::waitpid(pid_, &stato, 0);
        }
        if (risposte_ >= 0) {
            ::close(risposte_);
        }
    }
    compagno(const compagno&) = delete;
    compagno& operator=(const compagno&) = delete;
    compagno(compagno&&) = delete;
    compagno& operator=(compagno&&) = delete;

    [[nodiscard]] bool nato() const { return pid_ > 0 && pronto_; }
    // Se è fermo adesso, dopo ogni arresto che gli è stato mandato fin qui: risponde alla domanda
    // solo se nessuno lo ferma prima. Vuoto se in tempo non si sa.
    std::optional<bool> fermo() {
        ::kill(pid_, domanda_al_compagno);
        bool risposto = false;
        const bool saputo = entro_il_limite([&] {
            raccogli();
            if (!fermo_) {
                risposto = risposta(0);
            }
            return fermo_ || risposto;
        });
        if (!saputo) {
            return std::nullopt;
        }
        return fermo_;
    }
    [[nodiscard]] bool fermato() const { return fermato_; }

private:
    // Gli arresti e le riprese che waitpid() ha da dire.
    void raccogli() {
        int stato = 0;
        while (::waitpid(pid_, &stato, WUNTRACED | WCONTINUED | WNOHANG) == pid_) {
            fermo_ = WIFSTOPPED(stato);
            fermato_ = fermato_ || fermo_;
        }
    }
    // Un byte del compagno entro `ms`.
    bool risposta(int ms = static_cast<int>(limite_ms())) const {
        pollfd p{risposte_, POLLIN, 0};
        char byte = 0;
        return ::poll(&p, 1, ms) == 1 && ::read(risposte_, &byte, 1) == 1;
    }

    pid_t pid_ = -1;
    int risposte_ = -1;
    bool pronto_ = false;
    bool fermo_ = false;
    bool fermato_ = false;
};
#endif

class CompagniDelGruppo : public ::testing::TestWithParam<caso_compagno> {};

TEST_P(CompagniDelGruppo, NonRestanoFermi) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#else
    const caso_compagno& c = GetParam();
    sessione s;
    const termios prima = s.modo();
    const std::string istante = std::string("1:SIGSTOP:prima") + c.poi;
    const registro_temporaneo registro;
    ASSERT_FALSE(registro.percorso().empty());
    ::setenv("MAGAZZINO_ISTANTI_REGISTRO", registro.percorso().c_str(), 1);
    ::setenv("MAGAZZINO_ISTANTE", istante.c_str(), 1);
    ::setenv("LD_PRELOAD", MAGAZZINO_ISTANTE, 1);
    come_lanciare come;
    come.in_primo_piano = false;
    come.ignorati = c.ignorati;
    come.bloccato = c.bloccato;
    s.lancia(come, ingresso_consueto);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("MAGAZZINO_ISTANTE");
    ::unsetenv("MAGAZZINO_ISTANTI_REGISTRO");
    const std::optional<int> all_inizio = s.attendi_stato();
    ASSERT_TRUE(all_inizio.has_value()) << c.nome;
    // Fermo per lo shim, alla sua prima chiamata: un programma che non lo carica si ferma da sé,
    // più avanti, o finisce.
    if (!WIFSTOPPED(*all_inizio) || registro.chiamate().empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    compagno altro{s.programma()};
    ASSERT_TRUE(altro.nato());
    ::kill(s.programma(), SIGCONT);
    int arresti = 0;
    bool digitato = false;
    std::optional<int> fine;
    const auto scadenza = std::chrono::steady_clock::now() + limite_attesa;
    while (!fine && std::chrono::steady_clock::now() < scadenza) {
        if (const std::optional<int> stato = s.cambiato()) {
            if (!WIFSTOPPED(*stato)) {
                fine = stato;
                break;
            }
            ++arresti;
            if (c.in_primo_piano_dopo) {
                s.porta_in_primo_piano_il_programma();
            } else {
                ::kill(s.programma(), SIGCONT);
            }
        }
        if (c.in_primo_piano_dopo && !digitato && s.aspetta_un_byte_da_grezzo()) {
            s.digita(tasti_consueti);
            digitato = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fine.has_value()) << c.nome << ": non finisce";
    EXPECT_TRUE(WIFEXITED(*fine) && WEXITSTATUS(*fine) == 0) << c.nome << ": " << descrivi(*fine);
    s.riprendi_terminale();
    EXPECT_TRUE(stesso_modo(prima, s.modo())) << c.nome;
    if (c.in_primo_piano_dopo) {
        EXPECT_EQ(arresti, 1) << c.nome;
        EXPECT_EQ(s.resto_sul_terminale(), "z") << c.nome;
        EXPECT_EQ(altro.fermo(), false) << c.nome << ": l'altro del gruppo resta fermo";
    } else {
        EXPECT_EQ(arresti, 0) << c.nome;
        ASSERT_TRUE(altro.fermo().has_value()) << c.nome << ": l'altro del gruppo non risponde";
        EXPECT_FALSE(altro.fermato()) << c.nome
                                      << ": un SIGTTIN che non ferma il programma ha "
                                         "fermato l'altro del gruppo";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sfondo, CompagniDelGruppo,
    ::testing::Values(
        caso_compagno{"SIGTTIN ignorato dal programma", {SIGTTIN}, 0, "", false},
        caso_compagno{"SIGTTIN bloccato dal programma", {}, SIGTTIN, "", false},
        // Il programma si ferma subito dopo aver mandato SIGTTIN al gruppo, e intanto la shell
        // gli rende il terminale: riprende il solo programma, che riprende gli altri.
        caso_compagno{"fg tra l'arresto al gruppo e la domanda", {}, 0, ";kill:SIGSTOP:dopo", true},
        // Un arresto già arrivato quando il programma si vede in background: si ferma per
        // quello, e dopo fg legge il tasto; il SIGTTIN al gruppo non serve.
        caso_compagno{"SIGTSTP mentre guarda il gruppo", {}, 0, ";tcgetpgrp:SIGTSTP:prima", true}),
    nome_caso{});

// Dove il programma legge due cose della sua memoria una dopo l'altra, senza chiamate in mezzo
// (il conto delle riprese e l'arresto annotato), un segnale può arrivare fra le due: lo shim lo
// manda a ogni istruzione del codice del programma tra due chiamate. Un arresto arriva durante la
// prima attesa; alla fine del giro, prima che l'arresto fermi il processo, un SIGCONT a ogni
// istruzione: la ripresa annulla l'arresto, e il processo non si ferma; un arresto che arriva
// dopo lo ferma.
struct finestra {
    const char* nome;
    const char* arresto;  // l'azione alla prima attesa
    const char* dopo;     // la chiamata dal cui ritorno si va a passi
    const char* fine;     // quella alla cui entrata si smette
    // Un'azione alla prima attesa dopo i passi, o nulla: un arresto che deve fermare il processo.
    const char* ancora = "";
};

void PrintTo(const finestra& f, std::ostream* os) {
    *os << f.nome;
}

class Passi : public ::testing::TestWithParam<finestra> {};

TEST_P(Passi, UnaRipresaAOgniIstruzione) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#elif !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "il passo a passo dello shim c'è solo su x86";
#else
    const finestra& f = GetParam();
    const giro_contato contato = conta_il_giro();
    ASSERT_EQ(contato.problema, "");
    if (contato.chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_FALSE(contato.attesa.empty());
    const std::string prima =
        std::to_string(contato.numero) + ":" + f.arresto + ";" + f.dopo + ":passo:SIGCONT:";
    const std::string fine = std::string(":") + f.fine;

    // Senza la ripresa: l'arresto ferma il processo una volta, e i passi si contano.
    const registro_temporaneo passi;
    ASSERT_EQ(giudica({f.nome, "", regola::arresto, 0, {}},
                      un_giro(passi.percorso(), prima + "0" + fine, tasti_consueti)),
              "");
    long quanti = 0;
    for (const std::string& riga : passi.chiamate()) {
        if (riga.rfind("passi ", 0) == 0) {
            quanti = std::stol(riga.substr(6));
        }
    }
    ASSERT_GT(quanti, 0) << "lo shim non ha contato i passi fino a " << f.fine;
    const std::string ancora =
        *f.ancora == '\0' ? std::string() : ";" + contato.attesa + ":" + f.ancora;
    const azione_istante dopo{
        f.nome, "", *f.ancora == '\0' ? regola::tasto : regola::arresto, 0, {}};
    for (long p = 1; p <= quanti; ++p) {
        const registro_temporaneo registro;
        const giro g =
            un_giro(registro.percorso(), prima + std::to_string(p) + fine + ancora, tasti_consueti);
        const std::vector<std::string> fatte = registro.chiamate();
        ASSERT_NE(std::find(fatte.begin(), fatte.end(), "al passo"), fatte.end())
            << "il SIGCONT all'istruzione " << p << " non è partito";
        EXPECT_EQ(giudica(dopo, g), "") << f.nome << ", all'istruzione " << p << " di " << quanti;
    }
    RecordProperty("istruzioni", static_cast<int>(quanti));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Attesa, Passi,
    ::testing::Values(
        // SIGTTOU lo annota un gestore, e alla fine il processo se lo rimanda con kill(): dal
        // blocco degli annotati alla maschera di prima, con il gestore reso in mezzo.
        finestra{"SIGTTOU annotato", "SIGTTOU:prima", "sigprocmask", "sigprocmask"},
        // Poi un altro SIGTTOU: l'arresto annullato non lascia il segnale ignorato, e questo
        // ferma il processo.
        finestra{"SIGTTOU annotato, poi un altro", "SIGTTOU:prima", "sigprocmask", "sigprocmask",
                 "SIGTTOU:prima"}),
    nome_caso{});

// SIGSTOP, che il programma non vede; da fermo l'utente cambia il modo; dopo fg il programma lo
// trova e se lo segna come il modo da rendere, per il gestore dei segnali che chiudono. Un SIGTERM
// a ogni istruzione da quando lo trova a quando rimette il modo grezzo: il gestore rende un modo
// intero, quello di prima dell'arresto o quello nuovo, mai un misto dei due.
TEST(Passi, UnModoInteroAOgniIstruzione) {
#if !defined(MAGAZZINO_ISTANTE)
    GTEST_SKIP() << "lo shim istante non si costruisce qui";
#elif !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "il passo a passo dello shim c'è solo su x86";
#else
    const giro_contato contato = conta_il_giro();
    ASSERT_EQ(contato.problema, "");
    if (contato.chiamate.empty()) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    ASSERT_FALSE(contato.attesa.empty());
    // Diverso nel primo campo e in uno degli ultimi: un misto si vede.
    termios nuovo = contato.senza.prima;
    nuovo.c_iflag ^= IXANY;
    nuovo.c_cc[VEOF] = 1;
    const std::string prima =
        std::to_string(contato.numero) + ":SIGSTOP:prima;tcgetattr:passo:SIGTERM:";
    const std::string fine = ":tcsetattr";

    const registro_temporaneo passi;
    const giro contati =
        un_giro(passi.percorso(), prima + "0" + fine, tasti_consueti, 0, {}, false, 0, nuovo);
    ASSERT_TRUE(contati.problema.empty()) << contati.problema;
    long quanti = 0;
    for (const std::string& riga : passi.chiamate()) {
        if (riga.rfind("passi ", 0) == 0) {
            quanti = std::stol(riga.substr(6));
        }
    }
    ASSERT_GT(quanti, 0) << "lo shim non ha contato i passi fino a tcsetattr";
    for (long p = 1; p <= quanti; ++p) {
        const registro_temporaneo registro;
        const giro g = un_giro(registro.percorso(), prima + std::to_string(p) + fine,
                               tasti_consueti, 0, {}, false, 0, nuovo);
        ASSERT_TRUE(g.problema.empty()) << g.problema << ", all'istruzione " << p;
        ASSERT_TRUE(g.stato.has_value());
        EXPECT_TRUE(WIFSIGNALED(*g.stato) && WTERMSIG(*g.stato) == SIGTERM)
            << descrivi(*g.stato) << ", all'istruzione " << p << " di " << quanti;
        EXPECT_TRUE(stesso_modo(g.dopo, nuovo) || stesso_modo(g.dopo, contato.senza.prima))
            << "un misto dei due modi, all'istruzione " << p << " di " << quanti;
    }
    RecordProperty("istruzioni", static_cast<int>(quanti));
#endif
}

}  // namespace

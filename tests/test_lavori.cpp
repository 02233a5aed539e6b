// SPDX-License-Identifier: MIT
// Il programma costruito come job di una shell con il job control: in background,
// fermato e ripreso, ucciso da fermo, e con uno standard output che non scrive.
#include "comune.h"
#include "nome_caso.h"
#include "sessione.h"

#include "pty_di_sistema.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using casi::PrintTo;

const std::string messaggio_di_errore = "magazzino: errore di scrittura sullo standard output";

// Ciò che la shell, o chi sta a un altro terminale, fa al lavoro, in ordine.
enum class azione {
    attendi_grezzo,      // il lavoro aspetta il tasto: il terminale è grezzo
    attendi_fermo,       // il lavoro si ferma per `segnale`
    manda,               // kill -`segnale` al gruppo del lavoro
    e_di_prima,          // il terminale è già tornato com'era, anche con il lavoro fermo
    riprendi_terminale,  // la shell si riprende il terminale dal lavoro fermo
    modo_di_prima,       // la shell rimette il modo che il terminale aveva all'inizio
    modo_diverso,        // la shell mette un altro modo, ancora canonico
    fg,
    bg,
    digita,          // i tasti dati, "x" se non detti
    attendi_letto,   // il lavoro ha letto ciò che è stato digitato
    pausa,           // 300 ms, più della finestra di 50 ms di un tasto a metà
    non_gira,        // per 300 ms il lavoro non consuma il processore (solo dove c'è /proc)
    non_si_sveglia,  // per 300 ms il lavoro dorme senza risvegli (solo dove c'è /proc)
    attendi_attesa,  // il lavoro è tornato a dormire nella sua attesa di un byte
    legge_la_shell,  // la shell legge dal terminale ciò che vi è rimasto: dev'essere `tasti`
};

struct passo {
    azione cosa;
    int segnale = 0;
    const char* tasti = "x";
};

// Il modo in cui il terminale deve trovarsi alla fine.
enum class modo_finale { di_prima, diverso, grezzo };

struct caso_lavoro {
    std::string nome;
    come_lanciare come;
    std::vector<passo> passi;
    int uscita;          // lo stato di uscita atteso, o -1 se finisce per un segnale
    int segnale_finale;  // quel segnale
    modo_finale modo;
    const char* resto = "";  // ciò che resta da leggere sul terminale alla fine
};

class Lavoro : public ::testing::TestWithParam<caso_lavoro> {
protected:
    void SetUp() override {
        prima = shell.modo();
        diverso = prima;
        diverso.c_lflag &= ~static_cast<tcflag_t>(ECHOE | ECHOK);
        diverso.c_cc[VERASE] = '\b';
    }

    void esegui(const passo& p) {
        switch (p.cosa) {
            case azione::attendi_grezzo:
                ASSERT_TRUE(shell.attendi_grezzo()) << "il terminale non torna grezzo";
                grezzo = shell.modo();
                ASSERT_TRUE(shell.in_attesa()) << "il lavoro non è in attesa del tasto";
                break;
            case azione::attendi_fermo: {
                const std::optional<int> stato = shell.attendi_stato();
                ASSERT_TRUE(stato.has_value()) << "il lavoro non si ferma";
                ASSERT_TRUE(WIFSTOPPED(*stato) && WSTOPSIG(*stato) == p.segnale)
                    << descrivi(*stato) << ", atteso fermo per " << ::strsignal(p.segnale);
                break;
            }
            case azione::manda:
                shell.manda(p.segnale);
                break;
            case azione::e_di_prima:
                EXPECT_TRUE(stesso_modo(shell.modo(), prima)) << "il terminale è rimasto grezzo";
                break;
            case azione::riprendi_terminale:
                shell.riprendi_terminale();
                break;
            case azione::modo_di_prima:
                shell.imposta_modo(prima);
                break;
            case azione::modo_diverso:
                shell.imposta_modo(diverso);
                break;
            case azione::fg:
                shell.porta_in_primo_piano();
                break;
            case azione::bg:
                shell.riprendi_in_sfondo();
                break;
            case azione::digita:
                shell.digita(p.tasti);
                break;
            case azione::attendi_letto:
                ASSERT_TRUE(shell.attendi_letto()) << "il lavoro non legge";
                break;
            case azione::pausa:
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                break;
            case azione::attendi_attesa:
                ASSERT_TRUE(entro_il_limite([this] { return shell.dorme(); }))
                    << "il lavoro non torna ad aspettare";
                break;
            case azione::legge_la_shell: {
                // Senza cambiarne il modo, che il lavoro ritroverà.
                const termios modo = shell.modo();
                EXPECT_EQ(shell.resto_sul_terminale(), p.tasti) << "non è ciò che la shell legge";
                shell.imposta_modo(modo);
                break;
            }
            case azione::non_si_sveglia: {
#if defined(MAGAZZINO_RAMI_ALTRUI)
                // Dove un arresto non ha un descrittore che lo dica, l'attesa guarda ogni 20 ms.
                break;
#else
                if (emulatore() != nullptr) {
                    break;  // i risvegli sono quelli dell'emulatore
                }
                // Chi dorme nella sua attesa non si sveglia per nulla; chi guarda ogni 20 ms si
                // sveglia quindici volte.
                if (const std::optional<long> volte = in_300_ms(&sessione::risvegli)) {
                    EXPECT_LE(*volte, 2) << "il lavoro si sveglia senza motivo";
                }
                break;
#endif
            }
            case azione::non_gira: {
                // Un lavoro che aspetta dorme: anche una macchina carica gliene dà meno di metà;
                // uno che gira in tondo ne prende quanto ne trova.
                if (const std::optional<long> ms = in_300_ms(&sessione::tempo_di_processore)) {
                    EXPECT_LT(*ms, 150) << "il lavoro gira senza fermarsi";
                }
                break;
            }
        }
    }

    // Quanto cresce in 300 ms ciò che `misura` legge del lavoro; vuoto dove /proc non lo dice.
    std::optional<long> in_300_ms(std::optional<long> (sessione::*misura)() const) const {
        const std::optional<long> prima_misura = (shell.*misura)();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::optional<long> dopo_misura = (shell.*misura)();
        if (!prima_misura || !dopo_misura) {
            return std::nullopt;
        }
        return *dopo_misura - *prima_misura;
    }

    sessione shell;
    termios prima{};
    termios diverso{};
    termios grezzo{};
};

TEST_P(Lavoro, FinisceAPosto) {
    const caso_lavoro& caso = GetParam();
    shell.lancia(caso.come, ingresso_consueto);
    if (caso.come.uscita == nullptr) {
        ASSERT_TRUE(shell.attendi_testo(risposta_consueta)) << "manca la risposta";
    }
    for (std::size_t i = 0; i < caso.passi.size(); ++i) {
        SCOPED_TRACE("passo " + std::to_string(i + 1));
        esegui(caso.passi[i]);
        if (HasFatalFailure()) {
            return;
        }
    }
    const std::optional<int> stato = shell.attendi_stato();
    ASSERT_TRUE(stato.has_value()) << "il lavoro non finisce";
    if (caso.uscita >= 0) {
        EXPECT_TRUE(WIFEXITED(*stato) && WEXITSTATUS(*stato) == caso.uscita)
            << descrivi(*stato) << ", attesa l'uscita " << caso.uscita;
    } else {
        EXPECT_TRUE(WIFSIGNALED(*stato) && WTERMSIG(*stato) == caso.segnale_finale)
            << descrivi(*stato) << ", atteso il segnale " << ::strsignal(caso.segnale_finale);
    }
    const termios dopo = shell.modo();
    switch (caso.modo) {
        case modo_finale::di_prima:
            EXPECT_TRUE(stesso_modo(dopo, prima)) << "il terminale non è tornato com'era";
            break;
        case modo_finale::diverso:
            EXPECT_TRUE(stesso_modo(dopo, diverso)) << "non è l'ultimo modo che la shell ha messo";
            break;
        case modo_finale::grezzo:
            EXPECT_TRUE(stesso_modo(dopo, grezzo)) << "il terminale della shell è stato toccato";
            break;
    }
    shell.riprendi_terminale();
    EXPECT_EQ(shell.resto_sul_terminale(), caso.resto);
}

using enum azione;

constexpr come_lanciare in_primo_piano{};
constexpr come_lanciare in_sfondo{.in_primo_piano = false};

// Una riga per caso, come si legge una sessione alla shell.
// clang-format off
std::vector<caso_lavoro> casi_di_lavoro() {
    using enum modo_finale;
    std::vector<caso_lavoro> tabella{
        {"in background si ferma come chi legge, poi kill", in_sfondo,
         {{attendi_fermo, SIGTTIN}, {e_di_prima}, {manda, SIGTERM}, {manda, SIGCONT}},
         -1, SIGTERM, di_prima},
        {"in background poi fg da un altro modo", in_sfondo,
         {{attendi_fermo, SIGTTIN}, {modo_diverso}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, diverso},
        {"in background con SIGTTOU ignorato non tocca il terminale",
         {.in_primo_piano = false, .ignorati = {SIGTTOU}},
         {{attendi_fermo, SIGTTIN}, {e_di_prima}, {manda, SIGTERM}, {manda, SIGCONT}},
         -1, SIGTERM, di_prima},
        {"in background con SIGTTIN ignorato finisce subito",
         {.in_primo_piano = false, .ignorati = {SIGTTIN}},
         {},
         0, 0, di_prima},
        {"TSTP rende il modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGTSTP}, {attendi_fermo, SIGTSTP}, {e_di_prima},
          {riprendi_terminale}, {modo_di_prima}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"TSTP, la shell mette un altro modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGTSTP}, {attendi_fermo, SIGTSTP}, {riprendi_terminale},
          {modo_diverso}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, diverso},
        {"TTIN da fuori rende il modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGTTIN}, {attendi_fermo, SIGTTIN}, {e_di_prima},
          {riprendi_terminale}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"STOP con la shell che rende il modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP},
          {riprendi_terminale}, {modo_di_prima}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"STOP con la shell che lascia il modo grezzo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP},
          {riprendi_terminale}, {fg}, {digita}},
         0, 0, di_prima},
        {"STOP con la shell che mette un altro modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP},
          {riprendi_terminale}, {modo_diverso}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, diverso},
        {"STOP, bg, si ferma come chi legge, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP},
          {riprendi_terminale}, {modo_di_prima}, {bg}, {attendi_fermo, SIGTTIN},
          {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"fermo da STOP e ucciso lascia il terminale alla shell", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP},
          {riprendi_terminale}, {manda, SIGTERM}, {manda, SIGCONT}},
         -1, SIGTERM, grezzo},
        {"standard output pieno: l'attesa c'è lo stesso", {.uscita = "/dev/full"},
         {{attendi_grezzo}, {digita}},
         1, 0, di_prima},
        // Esc letto, poi l'arresto: dopo fg, 300 ms dopo, il tasto si completa con ciò che è
        // arrivato da fermo.
        {"TSTP a metà di una freccia, che si completa dopo fg", in_primo_piano,
         {{attendi_grezzo}, {digita, 0, "\x1b"}, {attendi_letto}, {attendi_attesa},
          {manda, SIGTSTP}, {attendi_fermo, SIGTSTP}, {e_di_prima}, {riprendi_terminale},
          {digita, 0, "[Az"}, {pausa}, {fg}},
         0, 0, di_prima, "z"},
        {"SIGCONT bloccato dal genitore: in background, poi fg", {.in_primo_piano = false,
         .bloccato = SIGCONT},
         {{attendi_fermo, SIGTTIN}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"SIGCONT bloccato dal genitore: STOP, la shell rende il modo, fg",
         {.bloccato = SIGCONT},
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP}, {riprendi_terminale},
          {modo_di_prima}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"TTOU da fuori rende il modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGTTOU}, {attendi_fermo, SIGTTOU}, {e_di_prima},
          {riprendi_terminale}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        // Esc letto, poi SIGSTOP; il resto della freccia arriva da fermo, e fg 300 ms dopo:
        // il tasto si completa con i byte già arrivati, e ciò che li segue resta.
        {"STOP a metà di una freccia, il resto da fermo, fg 300 ms dopo", in_primo_piano,
         {{attendi_grezzo}, {digita, 0, "\x1b"}, {attendi_letto}, {attendi_attesa},
          {manda, SIGSTOP}, {attendi_fermo, SIGSTOP}, {riprendi_terminale}, {modo_di_prima},
          {digita, 0, "[Az"},
          {pausa}, {fg}},
         0, 0, di_prima, "z"},
        {"SIGTSTP bloccato dal genitore: non ferma, non fa girare, un tasto chiude",
         {.bloccato = SIGTSTP},
         {{attendi_grezzo}, {manda, SIGTSTP}, {non_gira}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        // Nessun arresto da sorvegliare: l'attesa aspetta il tasto senza scadenze.
        {"TSTP, TTIN e TTOU ignorati dal genitore: un tasto chiude",
         {.ignorati = {SIGTSTP, SIGTTIN, SIGTTOU}},
         {{attendi_grezzo}, {manda, SIGTSTP}, {non_gira}, {digita, 0, "xz"}},
         0, 0, di_prima, "z"},
        {"SIGCONT ignorato dal genitore: STOP, la shell rende il modo, CONT, di nuovo grezzo",
         {.ignorati = {SIGCONT}},
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP}, {riprendi_terminale},
          {modo_di_prima}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        // La shell si riprende il terminale senza fermare il lavoro, e si scrive per lei: il
        // lavoro si ferma come chi legge dal background e il tasto resta alla shell; dopo fg
        // un tasto lo chiude.
        {"la shell si riprende il terminale, il tasto è suo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {riprendi_terminale}, {digita, 0, "x"}, {attendi_fermo, SIGTTIN},
          {legge_la_shell, 0, "x"}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        // Ogni arresto dopo il primo si tratta come il primo.
        {"STOP e CONT, poi TTOU da fuori rende il modo, poi fg", in_primo_piano,
         {{attendi_grezzo}, {manda, SIGSTOP}, {attendi_fermo, SIGSTOP}, {manda, SIGCONT},
          {attendi_grezzo}, {manda, SIGTTOU}, {attendi_fermo, SIGTTOU}, {e_di_prima},
          {riprendi_terminale}, {fg}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"SIGTERM bloccato dal genitore resta bloccato", {.bloccato = SIGTERM},
         {{attendi_grezzo}, {manda, SIGTERM}, {attendi_grezzo}, {digita}},
         0, 0, di_prima},
        {"aspetta dormendo, senza risvegli", in_primo_piano,
         {{attendi_grezzo}, {attendi_attesa}, {non_si_sveglia}, {digita}},
         0, 0, di_prima},
    };
    // Ogni giro dell'attesa rende ciò che ha preso: dopo otto arresti, con 12 descrittori in
    // tutto, gli arresti hanno ancora il loro descrittore e l'attesa dorme.
    std::vector<passo> otto_arresti{{attendi_grezzo}};
    for (int i = 0; i < 8; ++i) {
        otto_arresti.insert(otto_arresti.end(),
                            {{manda, SIGTSTP}, {attendi_fermo, SIGTSTP}, {riprendi_terminale},
                             {modo_di_prima}, {fg}, {attendi_grezzo}});
    }
    otto_arresti.insert(otto_arresti.end(), {{attendi_attesa}, {non_si_sveglia}, {digita}});
    tabella.push_back({"otto arresti con 12 descrittori, poi dorme senza risvegli",
                       {.descrittori = 12}, otto_arresti, 0, 0, di_prima});
    // Fermo con il terminale reso, kill %1 lo chiude subito: il segnale, poi SIGCONT.
    for (const int segnale : {SIGTERM, SIGINT, SIGHUP}) {
        tabella.push_back(
            {std::string("fermo da TSTP poi kill, ") + ::strsignal(segnale), in_primo_piano,
             {{attendi_grezzo}, {manda, SIGTSTP}, {attendi_fermo, SIGTSTP}, {e_di_prima},
              {riprendi_terminale}, {manda, segnale}, {manda, SIGCONT}},
             -1, segnale, di_prima});
    }
    for (const int segnale : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                              SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
        tabella.push_back(
            {std::string("durante l'attesa, ") + ::strsignal(segnale), in_primo_piano,
             {{attendi_grezzo}, {manda, segnale}},
             -1, segnale, di_prima});
    }
    return tabella;
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Casi, Lavoro, ::testing::ValuesIn(casi_di_lavoro()), nome_caso{});

// La fine di un giro: il lavoro è uscito con 0, il terminale è nel modo di prima, e da leggere
// resta solo `resto`.
void finito_pulito(sessione& shell, const std::optional<int>& stato, const termios& prima,
                   const std::string& resto) {
    EXPECT_TRUE(stato && WIFEXITED(*stato) && WEXITSTATUS(*stato) == 0)
        << (stato ? descrivi(*stato) : "non finisce");
    EXPECT_TRUE(stesso_modo(shell.modo(), prima)) << "il terminale non è tornato com'era";
    shell.riprendi_terminale();
    EXPECT_EQ(shell.resto_sul_terminale(), resto);
}

// Da fermo la shell lascia il modo grezzo dell'attesa con un solo campo cambiato: è un modo
// nuovo, e dopo fg l'attesa lo prende come quello da rendere alla fine. Un campo qualunque,
// velocità e caratteri di controllo compresi, fa un modo diverso.
struct caso_campo {
    const char* nome;
    void (*cambia)(termios&);
};

void PrintTo(const caso_campo& c, std::ostream* os) {
    *os << c.nome;
}

class CampoCambiato : public ::testing::TestWithParam<caso_campo> {};

TEST_P(CampoCambiato, EIlModoDaRendere) {
    const caso_campo& caso = GetParam();
    sessione shell;
    shell.lancia(in_primo_piano, ingresso_consueto);
    ASSERT_TRUE(shell.attendi_testo(risposta_consueta));
    ASSERT_TRUE(shell.attendi_grezzo());
    termios nuovo = shell.modo();
    shell.manda(SIGSTOP);
    const std::optional<int> fermo = shell.attendi_stato();
    ASSERT_TRUE(fermo && WIFSTOPPED(*fermo)) << caso.nome << ": il lavoro non si ferma";
    shell.riprendi_terminale();
    caso.cambia(nuovo);
    shell.imposta_modo(nuovo);
    ASSERT_TRUE(stesso_modo(shell.modo(), nuovo)) << caso.nome << ": il terminale non lo accetta";
    shell.porta_in_primo_piano();
    ASSERT_TRUE(shell.attendi_grezzo()) << caso.nome;
    shell.digita("xz");
    finito_pulito(shell, shell.attendi_stato(), nuovo, "z");
}

INSTANTIATE_TEST_SUITE_P(
    Modo, CampoCambiato,
    ::testing::Values(
        caso_campo{"c_iflag", [](termios& m) { m.c_iflag ^= IMAXBEL; }},
        caso_campo{"c_oflag", [](termios& m) { m.c_oflag ^= OPOST; }},
        caso_campo{"c_cflag", [](termios& m) { m.c_cflag ^= HUPCL; }},
        caso_campo{"c_lflag", [](termios& m) { m.c_lflag ^= ECHOE; }},
        caso_campo{"velocità d'ingresso", [](termios& m) { ::cfsetispeed(&m, B1200); }},
        caso_campo{"velocità d'uscita", [](termios& m) { ::cfsetospeed(&m, B1200); }},
        caso_campo{"il primo carattere di controllo",
                   [](termios& m) { m.c_cc[0] = static_cast<cc_t>(m.c_cc[0] ^ 1U); }},
        caso_campo{"VEOL",
                   [](termios& m) { m.c_cc[VEOL] = static_cast<cc_t>(m.c_cc[VEOL] ^ 1U); }}),
    nome_caso{});

// Come si chiama un giro di una gara nei messaggi di un fallimento.
std::string nome_del_giro(int giro, std::chrono::microseconds scarto) {
    return "giro " + std::to_string(giro) + ", scarto " + std::to_string(scarto.count()) + " us";
}

// Un tasto, quello dopo, e SIGTSTP in un istante qualunque intorno alla lettura: il processo può
// fermarsi, ma dopo fg finisce senza aspettare di nuovo, e il tasto dopo resta da leggere.
TEST(Gara, UnTastoPoiUnArrestoNonFaAspettareDiNuovo) {
    const int fatti = ripeti_gara(300, std::chrono::seconds(8), 200, [](int giro, auto scarto) {
        SCOPED_TRACE(nome_del_giro(giro, scarto));
        sessione shell;
        const termios prima = shell.modo();
        shell.lancia(in_primo_piano, ingresso_consueto);
        EXPECT_TRUE(shell.attendi_testo(risposta_consueta));
        EXPECT_TRUE(shell.attendi_grezzo());
        shell.digita("xz");
        std::this_thread::sleep_for(scarto);
        shell.manda(SIGTSTP);
        std::optional<int> stato = shell.attendi_stato();
        if (stato && WIFSTOPPED(*stato)) {
            EXPECT_TRUE(stesso_modo(shell.modo(), prima)) << "fermo con il terminale grezzo";
            shell.riprendi_terminale();
            shell.porta_in_primo_piano();
            stato = shell.attendi_stato();
        }
        finito_pulito(shell, stato, prima, "z");
        return !::testing::Test::HasFailure();
    });
    EXPECT_GT(fatti, 0);
}

// Vero quando il lavoro aspetta il tasto con il terminale grezzo; fallisce appena il lavoro si
// ferma o finisce senza tasto.
::testing::AssertionResult aspetta_il_tasto(sessione& shell) {
    bool uscito = false;
    const bool grezzo = entro_il_limite([&] {
        if (!shell.in_attesa()) {
            uscito = true;
            return true;
        }
        return shell.aspetta_un_byte_da_grezzo();
    });
    if (uscito) {
        return ::testing::AssertionFailure() << "il lavoro si è fermato o è finito senza tasto";
    }
    if (!grezzo) {
        return ::testing::AssertionFailure() << "il terminale non diventa grezzo";
    }
    return ::testing::AssertionSuccess();
}

// Una shell che corre: due azioni sul lavoro a pochi microsecondi l'una dall'altra. Dopo, il
// lavoro deve aspettare il tasto in primo piano come se le due azioni fossero state lente, e un
// tasto deve chiuderlo con il terminale com'era e nulla di consumato oltre al tasto.
struct gara_della_shell {
    std::string nome;
    come_lanciare come;
    int scarto_massimo;  // microsecondi tra le due azioni, scelti a caso da 0 a questo
    void (*corsa)(sessione& shell, std::chrono::microseconds scarto);
};

class ShellCheCorre : public ::testing::TestWithParam<gara_della_shell> {};

TEST_P(ShellCheCorre, AspettaIlTasto) {
    const gara_della_shell& gara = GetParam();
    const int fatti =
        ripeti_gara(300, std::chrono::seconds(8), gara.scarto_massimo, [&](int giro, auto scarto) {
            SCOPED_TRACE(nome_del_giro(giro, scarto));
            sessione shell;
            const termios prima = shell.modo();
            shell.lancia(gara.come, ingresso_consueto);
            EXPECT_TRUE(shell.attendi_testo(risposta_consueta));
            gara.corsa(shell, scarto);
            if (::testing::Test::HasFailure()) {
                return false;
            }
            EXPECT_TRUE(aspetta_il_tasto(shell));
            shell.digita("x");
            finito_pulito(shell, shell.attendi_stato(), prima, "");
            return !::testing::Test::HasFailure();
        });
    EXPECT_GT(fatti, 0);
}

// clang-format off
const gara_della_shell gare_della_shell[] = {
    // In background si ferma come chi legge; `bg` e subito `fg`.
    {"bg poi fg", in_sfondo, 100, [](sessione& shell, std::chrono::microseconds scarto) {
         const std::optional<int> stato = shell.attendi_stato();
         ASSERT_TRUE(stato && WIFSTOPPED(*stato) && WSTOPSIG(*stato) == SIGTTIN)
             << (stato ? descrivi(*stato) : "non si ferma");
         shell.riprendi_in_sfondo();
         std::this_thread::sleep_for(scarto);
         shell.porta_in_primo_piano();
     }},
    // Fermato e ripreso da un altro terminale, senza che la shell si riprenda il terminale.
    {"TSTP poi CONT", in_primo_piano, 150, [](sessione& shell, std::chrono::microseconds scarto) {
         ASSERT_TRUE(shell.attendi_grezzo());
         shell.manda(SIGTSTP);
         std::this_thread::sleep_for(scarto);
         shell.manda(SIGCONT);
     }},
    // Due arresti ravvicinati fermano il lavoro una volta sola: basta un `fg`.
    {"TSTP poi TSTP", in_primo_piano, 150, [](sessione& shell, std::chrono::microseconds scarto) {
         ASSERT_TRUE(shell.attendi_grezzo());
         const termios prima = shell.modo();
         shell.manda(SIGTSTP);
         std::this_thread::sleep_for(scarto);
         shell.manda(SIGTSTP);
         const std::optional<int> stato = shell.attendi_stato();
         ASSERT_TRUE(stato && WIFSTOPPED(*stato) && WSTOPSIG(*stato) == SIGTSTP)
             << (stato ? descrivi(*stato) : "non si ferma");
         EXPECT_FALSE(stesso_modo(shell.modo(), prima)) << "fermo con il terminale grezzo";
         shell.riprendi_terminale();
         shell.porta_in_primo_piano();
     }},
    // SIGSTOP, che il programma non vede, e SIGCONT subito dopo, anche mentre si rimette a
    // dormire: riprende ad aspettare, grezzo.
    {"STOP poi CONT", in_primo_piano, 150, [](sessione& shell, std::chrono::microseconds scarto) {
         ASSERT_TRUE(shell.attendi_grezzo());
         shell.manda(SIGSTOP);
         std::this_thread::sleep_for(scarto);
         shell.manda(SIGCONT);
     }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Gare, ShellCheCorre, ::testing::ValuesIn(gare_della_shell), nome_caso{});

// La shell si riprende il terminale in un istante qualunque tra l'avvio del lavoro e il modo
// grezzo: tra il suo controllo del primo piano e tcsetattr() il lavoro può
// finire in background. Allora la chiamata va rifiutata e il lavoro si ferma, senza girare in
// tondo e senza toccare il terminale che non è più suo; se era già grezzo aspetta. Dopo fg un
// tasto lo chiude, con il terminale com'era.
TEST(Gara, InBackgroundMentreDiventaGrezzo) {
    const int fatti = ripeti_gara(300, std::chrono::seconds(8), 3000, [](int giro, auto scarto) {
        SCOPED_TRACE(nome_del_giro(giro, scarto));
        sessione shell;
        const termios prima = shell.modo();
        shell.lancia(in_primo_piano, ingresso_consueto);
        std::this_thread::sleep_for(scarto);
        shell.riprendi_terminale();
        bool fermo = false;
        const bool deciso = entro_il_limite([&] {
            if (!shell.in_attesa()) {
                fermo = true;
                return true;
            }
            return (shell.modo().c_lflag & (ICANON | ECHO)) == 0;
        });
        EXPECT_TRUE(deciso) << "in background il lavoro non si ferma e non aspetta";
        if (fermo) {
            EXPECT_TRUE(stesso_modo(shell.modo(), prima))
                << "fermo in background, ma il terminale della shell è cambiato";
        }
        shell.porta_in_primo_piano();
        EXPECT_TRUE(shell.attendi_testo(risposta_consueta));
        EXPECT_TRUE(aspetta_il_tasto(shell));
        shell.digita("x");
        finito_pulito(shell, shell.attendi_stato(), prima, "");
        return !::testing::Test::HasFailure();
    });
    EXPECT_GT(fatti, 0);
}

// SIGSTOP in un istante qualunque poco dopo che il terminale è diventato grezzo, anche tra il
// tcsetattr() del lavoro e la sua lettura; da fermo la shell gli rimette il modo di prima. Dopo
// fg il lavoro aspetta di nuovo il tasto, grezzo, e un tasto lo chiude con il terminale com'era.
TEST(Gara, UnoStopMentrePrendeIlTerminale) {
    const int fatti = ripeti_gara(600, std::chrono::seconds(12), 50, [](int giro, auto scarto) {
        SCOPED_TRACE(nome_del_giro(giro, scarto));
        sessione shell;
        const termios prima = shell.modo();
        shell.lancia(in_primo_piano, ingresso_consueto);
        // Senza pause: l'istante in cui il modo cambia è quello che conta.
        const auto scadenza = std::chrono::steady_clock::now() + limite_attesa;
        while ((shell.modo().c_lflag & ICANON) != 0 &&
               std::chrono::steady_clock::now() < scadenza) {
        }
        const auto stop = std::chrono::steady_clock::now() + scarto;
        while (std::chrono::steady_clock::now() < stop) {
        }
        shell.manda(SIGSTOP);
        const std::optional<int> stato = shell.attendi_stato();
        if (stato && !WIFSTOPPED(*stato)) {
            ADD_FAILURE() << descrivi(*stato) << " prima del tasto";
            return false;
        }
        shell.riprendi_terminale();
        shell.imposta_modo(prima);
        shell.porta_in_primo_piano();
        EXPECT_TRUE(aspetta_il_tasto(shell));
        shell.digita("x");
        finito_pulito(shell, shell.attendi_stato(), prima, "");
        return !::testing::Test::HasFailure();
    });
    EXPECT_GT(fatti, 0);
}

// Esc da solo, poi SIGCONT che non fermano nulla, ogni 10 ms a partire da un istante a caso, fino
// a 100 ms dopo Esc; poi `z`. Il tasto è Esc, finito 50 ms dopo, e `z` resta: le riprese non
// allungano la finestra del tasto. La `z` parte quando il lavoro è finito o dorme nella sua
// attesa: dopo la finestra un'attesa giusta non dorme più, e un lavoro solo in ritardo (una
// macchina carica) finisce prima della `z`, invece di prenderla perché era già lì.
TEST(Gara, LeRipreseNonAllunganoLaFinestraDiEsc) {
    const int fatti = ripeti_gara(40, std::chrono::seconds(8), 40'000, [](int giro, auto scarto) {
        SCOPED_TRACE(nome_del_giro(giro, scarto));
        sessione shell;
        const termios prima = shell.modo();
        shell.lancia(in_primo_piano, ingresso_consueto);
        EXPECT_TRUE(shell.attendi_testo(risposta_consueta));
        EXPECT_TRUE(shell.attendi_grezzo());
        shell.digita("\x1b");
        EXPECT_TRUE(shell.attendi_letto());
        const auto letto = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(scarto);
        while (std::chrono::steady_clock::now() < letto + std::chrono::milliseconds(100)) {
            shell.manda(SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(entro_il_limite([&] { return !shell.in_attesa() || shell.dorme(); }));
        shell.digita("z");
        const std::optional<int> stato = shell.attendi_stato();
        finito_pulito(shell, stato, prima, "z");
        return !::testing::Test::HasFailure();
    });
    EXPECT_GT(fatti, 0);
}

// Il capo della sessione (una shell uccisa, in un emulatore che tiene aperto il terminale) muore
// mentre il lavoro in primo piano aspetta il tasto: il terminale non è più di nessuna sessione.
struct caso_capo {
    std::string nome;
    bool nohup;         // il lavoro ignora SIGHUP
    int uscita;         // lo stato di uscita atteso, o -1 se finisce per SIGHUP
    const char* tasti;  // ciò che si digita dopo la morte del capo
    // Prima dei tasti un altro programma cambia il modo del terminale.
    enum { nessuno, cancella_e_icrnl, solo_cancella } altro_modo = nessuno;
    bool fermato = false;  // poi il lavoro è fermato e ripreso da fuori
};

class CapoCheMuore : public ::testing::TestWithParam<caso_capo> {
protected:
    void SetUp() override {
#if defined(__linux__)
        // Il lavoro, orfano, torna a questo processo: se ne vede così come finisce.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 && emulatore() != nullptr) {
            GTEST_SKIP() << emulatore() << " non ha prctl(PR_SET_CHILD_SUBREAPER)";
        }
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << std::strerror(errno);
#else
        GTEST_SKIP() << "serve PR_SET_CHILD_SUBREAPER per vedere come finisce il lavoro";
#endif
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    void TearDown() override {
        for (const pid_t pid : {capo, lavoro}) {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) {
                ::waitpid(pid, nullptr, 0);
            }
        }
#if defined(__linux__)
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
        ::close(master);
        ::close(slave);
    }

    // Un capo di sessione nuovo, con il terminale come terminale di controllo, lancia il
    // programma in primo piano e aspetta; il pid del lavoro arriva da una pipe.
    void lancia(bool nohup) {
        std::array<int, 2> ingresso{-1, -1};
        std::array<int, 2> pid_del_lavoro{-1, -1};
        ASSERT_TRUE(pipe_chiusa_a_exec(ingresso) && pipe_chiusa_a_exec(pid_del_lavoro));
        scrivi_tutto(ingresso[1], ingresso_consueto);
        ::close(ingresso[1]);
        capo = ::fork();
        ASSERT_GE(capo, 0);
        if (capo == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::signal(SIGTTOU, SIG_IGN);
            const pid_t figlio = ::fork();
            if (figlio == 0) {
                ::setpgid(0, 0);
                ::tcsetpgrp(slave, ::getpid());
                ::dup2(ingresso[0], STDIN_FILENO);
                ::dup2(slave, STDOUT_FILENO);
                ::dup2(slave, STDERR_FILENO);
                azioni_predefinite();
                if (nohup) {
                    ::signal(SIGHUP, SIG_IGN);
                }
                esegui_programma();
            }
            ::setpgid(figlio, figlio);
            ::tcsetpgrp(slave, figlio);
            if (::write(pid_del_lavoro[1], &figlio, sizeof figlio) !=
                static_cast<ssize_t>(sizeof figlio)) {
                ::_exit(127);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(ingresso[0]);
        ::close(pid_del_lavoro[1]);
        std::string letto;
        while (letto.size() < sizeof lavoro &&
               leggi_un_po(pid_del_lavoro[0], letto, static_cast<int>(limite_ms()))) {
        }
        ::close(pid_del_lavoro[0]);
        ASSERT_EQ(letto.size(), sizeof lavoro) << "il capo non dice il pid del lavoro";
        std::memcpy(&lavoro, letto.data(), sizeof lavoro);
    }

    int master = -1;
    int slave = -1;
    pid_t capo = -1;
    pid_t lavoro = -1;
};

TEST_P(CapoCheMuore, IlTerminaleTornaComEra) {
    const caso_capo& caso = GetParam();
    const termios prima = modo_di(slave);
    lancia(caso.nohup);
    if (HasFatalFailure()) {
        return;
    }
    std::string schermo;
    ASSERT_TRUE(entro_il_limite([&] {
        leggi_un_po(master, schermo, 50);
        return schermo.find(risposta_consueta) != std::string::npos;
    })) << "manca la risposta";
    ASSERT_TRUE(entro_il_limite([&] {
        return (modo_di(slave).c_lflag & (ICANON | ECHO)) == 0 && dorme_in_attesa(lavoro);
    })) << "il terminale non diventa grezzo";
    ::kill(capo, SIGKILL);
    ASSERT_EQ(::waitpid(capo, nullptr, 0), capo);
    capo = -1;
    // Ancora senza canone né eco, perché il tasto arrivi, ma con un altro Cancella (e, per un
    // caso, senza ICRNL): non è né il modo di prima né quello del programma.
    termios atteso = prima;
    if (caso.altro_modo != caso_capo::nessuno) {
        atteso = modo_di(slave);
        atteso.c_cc[VERASE] = atteso.c_cc[VERASE] == '\b' ? '\x7f' : '\b';
        if (caso.altro_modo == caso_capo::cancella_e_icrnl) {
            atteso.c_iflag ^= ICRNL;
        }
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &atteso), 0) << std::strerror(errno);
    }
    if (caso.fermato) {
        // Il terminale non è più della sessione: la ripresa non vi rimette il modo grezzo.
        int fermo = 0;
        const termios prima_dello_stop = modo_di(slave);
        ::kill(lavoro, SIGSTOP);
        ASSERT_TRUE(entro_il_limite(
            [&] { return ::waitpid(lavoro, &fermo, WNOHANG | WUNTRACED) == lavoro; }));
        ASSERT_TRUE(WIFSTOPPED(fermo)) << descrivi(fermo);
        ::kill(lavoro, SIGCONT);
        ASSERT_TRUE(entro_il_limite([&] { return dorme_in_attesa(lavoro); }))
            << "dopo la ripresa il lavoro non aspetta";
        EXPECT_TRUE(stesso_modo(modo_di(slave), prima_dello_stop))
            << "la ripresa ha cambiato il modo";
    }
    scrivi_tutto(master, caso.tasti);
    int stato = 0;
    ASSERT_TRUE(entro_il_limite([&] { return ::waitpid(lavoro, &stato, WNOHANG) == lavoro; }))
        << "il lavoro non finisce";
    lavoro = -1;
    if (caso.uscita >= 0) {
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == caso.uscita) << descrivi(stato);
    } else {
        EXPECT_TRUE(WIFSIGNALED(stato) && WTERMSIG(stato) == SIGHUP) << descrivi(stato);
    }
    EXPECT_TRUE(stesso_modo(modo_di(slave), atteso))
        << (caso.altro_modo != caso_capo::nessuno
                ? "il modo messo da un altro programma è stato cambiato"
                : "il terminale è rimasto grezzo");
    EXPECT_EQ(resto_da_leggere(slave), "");
}

const caso_capo casi_del_capo[] = {
    {"SIGHUP chiude il lavoro", false, -1, ""},
    {"con nohup un tasto lo chiude", true, 0, "x"},
    {"con nohup, un altro modo messo dopo la morte del capo resta", true, 0, "x",
     caso_capo::cancella_e_icrnl},
    {"con nohup, un altro Cancella soltanto resta", true, 0, "x", caso_capo::solo_cancella},
    {"con nohup, un altro modo, STOP e CONT: resta", true, 0, "x", caso_capo::cancella_e_icrnl,
     true},
    {"con nohup, STOP e CONT, poi un tasto: il modo torna com'era", true, 0, "x",
     caso_capo::nessuno, true},
};

INSTANTIATE_TEST_SUITE_P(Casi, CapoCheMuore, ::testing::ValuesIn(casi_del_capo), nome_caso{});

// Il messaggio di un'uscita fallita è sul terminale mentre l'attesa è ancora in corso.
TEST(UscitaFallita, IlMessaggioPrecedeLAttesa) {
    sessione shell;
    shell.lancia({.uscita = "/dev/full"}, ingresso_consueto);
    ASSERT_TRUE(shell.attendi_testo(messaggio_di_errore)) << "il messaggio non c'è";
    ASSERT_TRUE(shell.attendi_grezzo());
    EXPECT_TRUE(shell.in_attesa()) << "l'attesa deve esserci anche con l'uscita fallita";
    shell.digita("x");
    const std::optional<int> stato = shell.attendi_stato();
    ASSERT_TRUE(stato.has_value());
    EXPECT_TRUE(WIFEXITED(*stato) && WEXITSTATUS(*stato) == 1) << descrivi(*stato);
}

}  // namespace

// Come una shell di login: il processo dei test è capo di una sessione sua. Chi è già capo di
// un gruppo di processi (lanciato a mano da una shell) non può: lo fa allora un figlio.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::setsid() >= 0) {
        return RUN_ALL_TESTS();
    }
    const pid_t figlio_di_sessione = ::fork();
    if (figlio_di_sessione == 0) {
        if (::setsid() < 0) {
            ::_exit(1);
        }
        ::_exit(RUN_ALL_TESTS());
    }
    int stato = 0;
    while (::waitpid(figlio_di_sessione, &stato, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : 1;
}

// SPDX-License-Identifier: MIT
// Il programma costruito, su uno pseudo-terminale vero che è il suo terminale di controllo.
#include "processo.h"

#include "comune.h"
#include "nome_caso.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using casi::PrintTo;

const std::string uscita_consueta =
    "viti   100\ndadi   250\nbulloni   40\n"
    "Fornisci nome di un articolo:  " +
    risposta_consueta;

// Il figlio finisce entro il limite, con lo stato di uscita dato.
::testing::AssertionResult esce_con(figlio& programma, int codice) {
    const std::optional<int> stato = programma.attendi_fine();
    if (!stato) {
        return ::testing::AssertionFailure() << "il programma non finisce";
    }
    if (!WIFEXITED(*stato) || WEXITSTATUS(*stato) != codice) {
        return ::testing::AssertionFailure() << descrivi(*stato) << ", atteso l'uscita " << codice;
    }
    return ::testing::AssertionSuccess();
}

// Il figlio con l'ingresso consueto da una pipe, arrivato all'attesa del tasto.
struct programma_in_attesa {
    explicit programma_in_attesa(const come_avviare& come = {}) : programma(come) {}

    void prepara() {
        prima = programma.modo_iniziale();
        programma.scrivi_ingresso(ingresso_consueto);
        programma.chiudi_ingresso();
        ASSERT_NE(programma.leggi_fino_a(risposta_consueta).find(risposta_consueta),
                  std::string::npos);
        ASSERT_TRUE(programma.attendi_modo_grezzo()) << "il terminale non passa al modo grezzo";
    }

    void finisce_con_stato_zero_e_modo_di_prima() {
        ASSERT_TRUE(esce_con(programma, 0));
        EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima));
    }

    figlio programma;
    termios prima{};
};

class InAttesaDelTasto : public ::testing::Test, protected programma_in_attesa {
protected:
    InAttesaDelTasto() = default;
    explicit InAttesaDelTasto(const come_avviare& come) : programma_in_attesa(come) {}
    void SetUp() override { prepara(); }
};

TEST_F(InAttesaDelTasto, IlTerminaleEGrezzoEUnTastoLoFaFinire) {
    const termios durante = programma.modo_terminale();
    struct {
        const char* nome;
        bool acceso;
    } const bit[] = {
        {"ECHO", (durante.c_lflag & ECHO) != 0},     {"ICANON", (durante.c_lflag & ICANON) != 0},
        {"ISIG", (durante.c_lflag & ISIG) != 0},     {"IEXTEN", (durante.c_lflag & IEXTEN) != 0},
        {"IXON", (durante.c_iflag & IXON) != 0},     {"ICRNL", (durante.c_iflag & ICRNL) != 0},
        {"INLCR", (durante.c_iflag & INLCR) != 0},   {"IGNCR", (durante.c_iflag & IGNCR) != 0},
        {"ISTRIP", (durante.c_iflag & ISTRIP) != 0}, {"BRKINT", (durante.c_iflag & BRKINT) != 0},
        {"INPCK", (durante.c_iflag & INPCK) != 0},   {"PARMRK", (durante.c_iflag & PARMRK) != 0},
        {"IXOFF", (durante.c_iflag & IXOFF) != 0},
    };
    for (const auto& b : bit) {
        EXPECT_FALSE(b.acceso) << b.nome << " resta acceso durante l'attesa";
    }
    EXPECT_EQ(durante.c_cc[VMIN], 1) << "read() deve tornare con un byte";
    EXPECT_EQ(durante.c_cc[VTIME], 0) << "read() non deve avere scadenza";
    EXPECT_TRUE(programma.in_vita()) << "l'ingresso da pipe non deve bastare all'attesa";
    programma.digita("x");
    finisce_con_stato_zero_e_modo_di_prima();
    EXPECT_EQ(programma.resto_sul_terminale(), "");
}

struct caso_tasto {
    const char* nome;
    std::string tasto;
    std::string dopo;  // digitato insieme al tasto: deve restare da leggere
};

class TastoIntero : public InAttesaDelTasto, public ::testing::WithParamInterface<caso_tasto> {};

TEST_P(TastoIntero, SoloIlTasto) {
    const caso_tasto& caso = GetParam();
    programma.digita(caso.tasto + caso.dopo);
    finisce_con_stato_zero_e_modo_di_prima();
    EXPECT_EQ(programma.resto_sul_terminale(), caso.dopo) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, TastoIntero,
    ::testing::Values(caso_tasto{"lettera", "q", "z"}, caso_tasto{"Ctrl+C", "\x03", "z"},
                      caso_tasto{"Ctrl+Z", "\x1a", "z"}, caso_tasto{"Ctrl+S", "\x13", "z"},
                      caso_tasto{"Invio", "\r", "z"}, caso_tasto{"freccia su", "\x1b[A", "z"},
                      caso_tasto{"F1", "\x1bOP", "z"}, caso_tasto{"F5", "\x1b[15~", "z"},
                      caso_tasto{"Shift+sinistra", "\x1b[1;2D", "z"},
                      caso_tasto{"F1 console Linux", "\x1b[[A", "z"},
                      // Da ESC [ [ la console di Linux fa F1-F5 con A-E; PuTTY in modo SCO fa
                      // Ctrl+Shift+F6, e ciò che segue è un altro tasto, letto intero.
                      caso_tasto{"Ctrl+Shift+F6 di PuTTY SCO e giu'", "\x1b[[\x1b[B", "z"},
                      caso_tasto{"e grave", "\xc3\xa8", "z"},
                      caso_tasto{"euro", "\xe2\x82\xac", "\x1b[B"},
                      caso_tasto{"Alt+x", "\x1bx", "z"}, caso_tasto{"Esc da solo", "\x1b", ""},
                      caso_tasto{"Shift+Home di rxvt", "\x1b[7$", "z"},
                      caso_tasto{"Ctrl+Shift+Fine di rxvt", "\x1b[8@", "z"}),
    nome_caso{});

// Un flag d'ingresso che un altro programma ha lasciato acceso cambierebbe i byte del tasto (li
// raddoppia, li scarta, li tronca, li converte o li prende per controllo di flusso): durante
// l'attesa è spento, il tasto è uno e la z dopo resta; alla fine il flag è di nuovo acceso.
struct caso_flag {
    const char* nome;
    tcflag_t flag;
    std::string tasto;  // un tasto che quel flag cambierebbe
    bool utf8;
};

class FlagLasciato : public ::testing::TestWithParam<caso_flag> {};

TEST_P(FlagLasciato, SpentoDuranteLAttesa) {
    const caso_flag& caso = GetParam();
    programma_in_attesa prova{{.utf8 = caso.utf8, .ingresso_in_piu = caso.flag}};
    prova.prepara();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(prova.programma.modo_terminale().c_iflag & caso.flag, 0U) << caso.nome;
    prova.programma.digita(caso.tasto + "z");
    prova.finisce_con_stato_zero_e_modo_di_prima();
    EXPECT_NE(prova.programma.modo_terminale().c_iflag & caso.flag, 0U) << caso.nome;
    EXPECT_EQ(prova.programma.resto_sul_terminale(), "z") << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Ingresso, FlagLasciato,
    ::testing::Values(caso_flag{"PARMRK, y dieresi Latin-1", PARMRK, "\xff", false},
                      caso_flag{"ISTRIP, e grave UTF-8", ISTRIP, "\xc3\xa8", true},
                      caso_flag{"IGNCR, Invio", IGNCR, "\r", true},
                      caso_flag{"ICRNL, Invio", ICRNL, "\r", true},
                      caso_flag{"INLCR, Ctrl+J", INLCR, "\n", true},
                      caso_flag{"IXON, Ctrl+S", IXON, "\x13", true},
                      caso_flag{"IXON, Ctrl+Q", IXON, "\x11", true},
                      // Questi su uno pseudo-terminale non cambiano i byte, ma sono del modo: un
                      // BREAK, la parità, Ctrl+S mandato dal terminale quando la coda è piena.
                      caso_flag{"BRKINT", BRKINT, "q", true}, caso_flag{"INPCK", INPCK, "q", true},
                      caso_flag{"IXOFF", IXOFF, "q", true}),
    nome_caso{});

// Un tasto che arriva a pezzi è uno solo, e non ne resta nulla. Di Esc, di Alt+Esc e di un byte
// che annuncia un carattere UTF-8 più lungo la fine si vede solo dal byte seguente: il tasto che
// quel byte comincia, premuto entro 50 ms, viene preso con esso. I 50 ms contano dall'ultimo
// byte: i byte di un tasto a 30 ms l'uno dall'altro, più di 50 ms in tutto, fanno un tasto solo.
struct caso_a_pezzi {
    const char* nome;
    std::vector<std::string> pezzi;
    int pausa_ms;  // tra un pezzo e il seguente
};

class APezzi : public ::testing::TestWithParam<caso_a_pezzi> {};

TEST_P(APezzi, NonResteAlcunFrammento) {
    const caso_a_pezzi& caso = GetParam();
    const bool provato = entro_la_finestra(20, [&] {
        programma_in_attesa prova;
        prova.prepara();
        if (HasFatalFailure()) {
            return true;
        }
        cronometro_dei_pezzi tempo;
        for (std::size_t i = 0; i < caso.pezzi.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(caso.pausa_ms));
            }
            tempo.scrivi([&] { prova.programma.digita(caso.pezzi[i]); });
        }
        if (!tempo.tenuta()) {
            return false;
        }
        prova.finisce_con_stato_zero_e_modo_di_prima();
        EXPECT_EQ(prova.programma.resto_sul_terminale(), "") << caso.nome;
        return true;
    });
    if (!provato) {
        GTEST_SKIP() << caso.nome << ": in 20 prove un pezzo non è mai partito entro "
                     << finestra_del_tasto.count() << " ms dal precedente";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, APezzi,
    ::testing::Values(caso_a_pezzi{"Alt+Esc poi freccia", {"\x1b\x1b", "\x1b[A"}, 2},
                      caso_a_pezzi{"e grave Latin-1 poi F1", {"\xe8", "\x1bOP"}, 2},
                      caso_a_pezzi{"e grave Latin-1 poi z", {"\xe8", "z"}, 2},
                      caso_a_pezzi{"freccia su a 30 ms", {"\x1b", "[", "A"}, 30},
                      caso_a_pezzi{"F5 a 30 ms", {"\x1b", "[", "1", "5", "~"}, 30},
                      caso_a_pezzi{"Alt+freccia su a 30 ms", {"\x1b", "\x1b", "[", "A"}, 30},
                      caso_a_pezzi{"Alt+e grave a 30 ms", {"\x1b", "\xc3", "\xa8"}, 30},
                      caso_a_pezzi{"euro a 30 ms", {"\xe2", "\x82", "\xac"}, 30},
                      caso_a_pezzi{"quattro byte a 30 ms", {"\xf0", "\x9f", "\x98", "\x80"}, 30}),
    nome_caso{});

// -h, --help e --version sul terminale: tutto il testo, lo stato 0, e né letture né attesa del
// tasto.
struct caso_opzione {
    const char* nome;
    const char* argomento;
    std::string testo;  // tutto ciò che scrive, come lo mostra il terminale
    const char* secondo = nullptr;
    int ripetizioni = 1;  // quante volte `argomento` prima di `secondo`
};

class Opzione : public ::testing::TestWithParam<caso_opzione> {};

TEST_P(Opzione, ScriveIlTestoEFinisceSenzaAspettare) {
    const caso_opzione& caso = GetParam();
    figlio programma{{.esecuzione = {.argomento = caso.argomento,
                                     .secondo = caso.secondo,
                                     .ripetizioni = caso.ripetizioni}}};
    const termios prima = programma.modo_iniziale();
    programma.scrivi_ingresso(ingresso_consueto);
    ASSERT_TRUE(esce_con(programma, 0)) << caso.nome;
    EXPECT_EQ(programma.non_letto(), ingresso_consueto) << caso.nome << ": ha letto l'ingresso";
    EXPECT_EQ(programma.leggi_eco(100), caso.testo) << caso.nome;
    EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima)) << caso.nome;
    EXPECT_EQ(programma.resto_sul_terminale(), "") << caso.nome;
}

const std::string testo_di_aiuto =
    "Uso: magazzino [-h | --help | --version]\r\n"
    "\r\n"
    "Legge dallo standard input il nome e il numero di pezzi di tre articoli,\r\n"
    "senza chiedere nulla, li elenca, chiede il nome di un articolo e risponde\r\n"
    "con quanti pezzi ce ne sono. Poi aspetta un tasto sul terminale e finisce.\r\n"
    "Un nome e' una parola sola; i pezzi, un numero intero come 100 o -3:\r\n"
    "altro al posto di un numero ferma tutte le letture seguenti.\r\n"
    "\r\n"
    "  -h, --help  mostra questo aiuto ed esce\r\n"
    "  --version   mostra la versione ed esce\r\n"
    "\r\n"
    "Ogni altro argomento viene ignorato.\r\n"
    "Tutti i particolari: man magazzino, o dalla cartella dei sorgenti\r\n"
    "  LC_ALL=C.UTF-8 man -l man/magazzino.1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Riga, Opzione,
    ::testing::Values(caso_opzione{"help", "--help", testo_di_aiuto},
                      caso_opzione{"h breve", "-h", testo_di_aiuto},
                      caso_opzione{"version", "--version",
                                   "magazzino 1.0.0\r\nSoftware libero con licenza MIT.\r\n"},
                      // Ogni argomento conta, fino all'ultimo; gli altri si ignorano.
                      caso_opzione{"help dopo un altro", "pippo", testo_di_aiuto, "--help"},
                      caso_opzione{"version prima di un altro", "--version",
                                   "magazzino 1.0.0\r\nSoftware libero con licenza MIT.\r\n",
                                   "pippo"},
                      // Più argomenti di quanti ne conti un byte.
                      caso_opzione{"help dopo altri 300", "pippo", testo_di_aiuto, "--help", 300}),
    nome_caso{});

// Un terminale senza IUTF8: a 8 bit la è è il solo byte e8, e la z scritta subito dopo resta;
// chi scrive UTF-8 senza dirlo (st, mlterm) manda i byte di un carattere insieme, e il carattere
// resta un tasto solo. La z si scrive appena il programma ha deciso del primo tasto (è finito, o
// aspetta il byte seguente): entro i 50 ms in cui, con IUTF8, il byte e8 aspetta il seguente.
struct caso_senza_iutf8 {
    const char* nome;
    std::string primo;
    bool utf8;          // il terminale ha IUTF8
    std::string resto;  // ciò che resta del secondo tasto, z
};

class SenzaIutf8 : public ::testing::TestWithParam<caso_senza_iutf8> {};

TEST_P(SenzaIutf8, ZResta) {
#if !defined(IUTF8)
    GTEST_SKIP() << "questo sistema non ha IUTF8";
#endif
    const caso_senza_iutf8& caso = GetParam();
    const bool provato = entro_la_finestra(20, [&] {
        programma_in_attesa prova{{.utf8 = caso.utf8}};
        prova.prepara();
        if (HasFatalFailure()) {
            return true;
        }
        figlio& programma = prova.programma;
        cronometro_dei_pezzi tempo;
        tempo.scrivi([&] { programma.digita(caso.primo); });
        EXPECT_TRUE(programma.attendi_letto());
        EXPECT_TRUE(entro_il_limite(
            [&] { return !programma.in_vita() || dorme_in_attesa(programma.pid()); }));
        tempo.scrivi([&] { programma.digita("z"); });
        // Se la z deve restare, il programma aveva già deciso: il tempo non conta.
        if (!caso.resto.empty() || tempo.tenuta()) {
            prova.finisce_con_stato_zero_e_modo_di_prima();
            EXPECT_EQ(programma.resto_sul_terminale(), caso.resto) << caso.nome;
            return true;
        }
        return false;
    });
    if (!provato) {
        GTEST_SKIP() << caso.nome << ": in 20 prove la z non è mai partita entro "
                     << finestra_del_tasto.count() << " ms dal primo tasto";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tasti, SenzaIutf8,
    ::testing::Values(caso_senza_iutf8{"8 bit, e grave", "\xe8", false, "z"},
                      caso_senza_iutf8{"8 bit, Alt+e grave", "\x1b\xe8", false, "z"},
                      // Byte che in UTF-8 non cominciano mai un carattere: À, Á, e da F5 a F7
                      // (ö è F6) sono tasti da sé anche se qualcosa li seguisse.
                      caso_senza_iutf8{"8 bit, A grave C0", "\xc0", false, "z"},
                      caso_senza_iutf8{"8 bit, A acuta C1", "\xc1", false, "z"},
                      caso_senza_iutf8{"8 bit, byte F5", "\xf5", false, "z"},
                      caso_senza_iutf8{"8 bit, o dieresi F6", "\xf6", false, "z"},
                      caso_senza_iutf8{"8 bit, diviso F7", "\xf7", false, "z"},
                      caso_senza_iutf8{"IUTF8, A grave C0", "\xc0", true, "z"},
                      caso_senza_iutf8{"IUTF8, o dieresi F6", "\xf6", true, "z"},
                      caso_senza_iutf8{"UTF-8 senza IUTF8, e grave", "\xc3\xa8", false, "z"},
                      caso_senza_iutf8{"UTF-8 senza IUTF8, euro", "\xe2\x82\xac", false, "z"},
                      caso_senza_iutf8{"IUTF8, e grave", "\xc3\xa8", true, "z"},
                      caso_senza_iutf8{"IUTF8, byte e8 che aspetta il seguente", "\xe8", true, ""}),
    nome_caso{});

// Un terminale a 8 bit (senza IUTF8): ogni byte dall'80 all'FF, arrivato da solo, è un tasto da
// sé, e la z scritta appena il programma ha deciso (è finito, o aspetterebbe il seguente) resta.
class Latin1 : public ::testing::TestWithParam<int> {};

TEST_P(Latin1, OgniByteDaSoloEUnTasto) {
#if !defined(IUTF8)
    GTEST_SKIP() << "questo sistema non ha IUTF8";
#endif
    programma_in_attesa prova{{.utf8 = false}};
    prova.prepara();
    if (HasFatalFailure()) {
        return;
    }
    figlio& programma = prova.programma;
    programma.digita(std::string(1, static_cast<char>(GetParam())));
    ASSERT_TRUE(programma.attendi_letto());
    ASSERT_TRUE(
        entro_il_limite([&] { return !programma.in_vita() || dorme_in_attesa(programma.pid()); }));
    programma.digita("z");
    prova.finisce_con_stato_zero_e_modo_di_prima();
    EXPECT_EQ(programma.resto_sul_terminale(), "z");
}

INSTANTIATE_TEST_SUITE_P(Byte, Latin1, ::testing::Range(0x80, 0x100), nome_del_byte);

// Una cartella per i core dei casi che ne lasciano, tolta con ciò che contiene a fine prova.
class cartella_dei_core {
public:
    cartella_dei_core() {
        if (::mkdtemp(percorso_.data()) == nullptr) {
            throw std::runtime_error("mkdtemp fallita");
        }
    }
    ~cartella_dei_core() { std::filesystem::remove_all(percorso_.c_str()); }
    cartella_dei_core(const cartella_dei_core&) = delete;
    cartella_dei_core& operator=(const cartella_dei_core&) = delete;
    cartella_dei_core(cartella_dei_core&&) = delete;
    cartella_dei_core& operator=(cartella_dei_core&&) = delete;
    [[nodiscard]] const char* percorso() const { return percorso_.c_str(); }

private:
    // Sotto TMPDIR, se c'è: chi fa girare i test e poi li interrompe sa dove ripulire.
    std::string percorso_ =
        (std::filesystem::temp_directory_path() / "magazzino-core-XXXXXX").string();
};

const char* dove_i_core() {
    static const cartella_dei_core cartella;
    return cartella.percorso();
}

struct caso_segnale {
    const char* nome;
    int segnale;
    bool con_core;  // l'azione predefinita lascia un core
};

class SegnaleDurante : public InAttesaDelTasto, public ::testing::WithParamInterface<caso_segnale> {
protected:
    SegnaleDurante() : InAttesaDelTasto(come_avviare{.esecuzione = {.core_in = dove_i_core()}}) {}
};

TEST_P(SegnaleDurante, RendeIlModo) {
    const caso_segnale& caso = GetParam();
    if (segnale_perso(caso.segnale)) {
        GTEST_SKIP() << caso.nome << " (" << caso.segnale
                     << "): l'emulatore non lo recapita (MAGAZZINO_SEGNALI_PERSI)";
    }
    ASSERT_EQ(::kill(programma.pid(), caso.segnale), 0);
    const std::optional<int> stato = programma.attendi_fine();
    ASSERT_TRUE(stato.has_value()) << caso.nome << ": il programma non finisce";
    EXPECT_TRUE(WIFSIGNALED(*stato) && WTERMSIG(*stato) == caso.segnale)
        << caso.nome << ": " << descrivi(*stato);
    EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima)) << caso.nome;
#ifndef MAGAZZINO_SANITIZZATO  // AddressSanitizer toglie i core da sé
    // Il core c'è se il sistema ne lascia: lo stesso che senza l'attesa.
    const bool core_atteso = caso.con_core && il_sistema_lascia_core(SIGABRT, dove_i_core());
    EXPECT_EQ(WIFSIGNALED(*stato) && WCOREDUMP(*stato), core_atteso) << caso.nome;
#endif
}

// clang-format off
std::vector<caso_segnale> segnali_che_chiudono() {
    std::vector<caso_segnale> tabella{
        {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGINT", SIGINT, false},
        {"SIGQUIT", SIGQUIT, true},  {"SIGABRT", SIGABRT, true}, {"SIGSYS", SIGSYS, true},
        {"SIGTRAP", SIGTRAP, true},  {"SIGSEGV", SIGSEGV, true}, {"SIGBUS", SIGBUS, true},
        {"SIGFPE", SIGFPE, true},    {"SIGILL", SIGILL, true},
    };
#if defined(__linux__)
    // Su Linux chiudono anche questi; altrove SIGIO per default si ignora.
    tabella.insert(tabella.end(), {{"SIGPWR", SIGPWR, false}, {"SIGIO", SIGIO, false}});
#endif
#if defined(SIGSTKFLT)
    tabella.push_back({"SIGSTKFLT", SIGSTKFLT, false});  // non su MIPS
#endif
#if defined(SIGRTMIN)
    // glibc tiene per sé 32 e 33, musl anche 34: il primo real-time per entrambe è 35.
    tabella.insert(tabella.end(), {{"SIGRTMIN+1", SIGRTMIN + 1, false},
                                   {"SIGRTMIN+5", SIGRTMIN + 5, false},
                                   {"SIGRTMAX", SIGRTMAX, false}});
#endif
    return tabella;
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Segnali, SegnaleDurante, ::testing::ValuesIn(segnali_che_chiudono()),
                         nome_caso{});

// Un errore vero durante l'attesa, da un thread: il terminale torna com'era e il core resta.
TEST(ErroreDelProgramma, RendeIlModoELasciaIlCore) {
    come_avviare come;
    come.ingresso_da_pipe = false;
    come.eseguibile = MAGAZZINO_CON_GUASTO;
    come.esecuzione.core_in = dove_i_core();
    figlio programma{come};
    const termios prima = programma.modo_iniziale();
    const std::optional<int> stato = programma.attendi_fine();
    ASSERT_TRUE(stato.has_value()) << "il programma non finisce";
    EXPECT_TRUE(WIFSIGNALED(*stato) && WTERMSIG(*stato) == SIGSEGV) << descrivi(*stato);
    EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima));
#ifndef MAGAZZINO_SANITIZZATO
    EXPECT_EQ(WIFSIGNALED(*stato) && WCOREDUMP(*stato),
              il_sistema_lascia_core(SIGSEGV, dove_i_core()));
#endif
}

// Il terminale che non serve alcun gruppo (tcgetpgrp() dà 0, per un istante mentre il capo
// della sessione finisce) quando il tasto arriva: il modo di prima si rende solo se nessuno ha
// cambiato quello dell'attesa, qui in un solo carattere di controllo. Nessuna gara raggiunge
// quell'istante: lo dà lo shim senza_gruppo, caricato nel programma.
struct caso_senza_gruppo {
    const char* nome;
    bool altro_modo;
};

class SenzaGruppo : public ::testing::TestWithParam<caso_senza_gruppo> {};

TEST_P(SenzaGruppo, IlModoSiRendeSoloSeNessunoLHaCambiato) {
#if !defined(MAGAZZINO_SENZA_GRUPPO)
    GTEST_SKIP() << "lo shim senza_gruppo non si costruisce qui";
#else
    const caso_senza_gruppo& caso = GetParam();
    const cartella_dei_core cartella;  // una cartella temporanea, tolta alla fine
    const std::string file = std::string(cartella.percorso()) + "/senza-gruppo";
    ::setenv("MAGAZZINO_SENZA_GRUPPO", file.c_str(), 1);
    ::setenv("LD_PRELOAD", MAGAZZINO_SENZA_GRUPPO, 1);
    programma_in_attesa prova;
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("MAGAZZINO_SENZA_GRUPPO");
    prova.prepara();
    if (HasFatalFailure()) {
        return;
    }
    if (::access((file + ".caricato").c_str(), F_OK) != 0) {
        GTEST_SKIP() << programma_in_prova() << " non carica lo shim (un programma statico?)";
    }
    const int creato = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(creato, 0);
    ::close(creato);
    termios atteso = prova.prima;
    if (caso.altro_modo) {
        atteso = prova.programma.modo_terminale();
        atteso.c_cc[VERASE] = atteso.c_cc[VERASE] == '\b' ? '\x7f' : '\b';
        prova.programma.imposta_modo(atteso);
    }
    prova.programma.digita("x");
    ASSERT_TRUE(esce_con(prova.programma, 0)) << caso.nome;
    EXPECT_TRUE(stesso_modo(prova.programma.modo_terminale(), atteso)) << caso.nome;
    EXPECT_EQ(prova.programma.resto_sul_terminale(), "") << caso.nome;
#endif
}

INSTANTIATE_TEST_SUITE_P(Terminale, SenzaGruppo,
                         ::testing::Values(caso_senza_gruppo{"modo dell'attesa, reso", false},
                                           caso_senza_gruppo{"un altro Cancella, lasciato", true}),
                         nome_caso{});

// Gli argomenti che non sono opzioni si ignorano tutti, fino all'ultimo: il dialogo come sempre.
class ArgomentiIgnorati : public InAttesaDelTasto {
protected:
    ArgomentiIgnorati()
        : InAttesaDelTasto(come_avviare{.esecuzione = {.argomento = "pippo", .secondo = "-"}}) {}
};

TEST_F(ArgomentiIgnorati, IlDialogoEDLAttesaCiSono) {
    EXPECT_TRUE(programma.in_vita()) << "l'attesa è stata saltata";
    programma.digita("xz");
    finisce_con_stato_zero_e_modo_di_prima();
    EXPECT_EQ(programma.resto_sul_terminale(), "z");
}

// Un launcher che lascia aperti più descrittori di FD_SETSIZE: l'attesa c'è lo stesso.
class MoltiDescrittori : public InAttesaDelTasto {
protected:
    MoltiDescrittori()
        : InAttesaDelTasto(come_avviare{.esecuzione = {.descrittori_in_piu = 1100}}) {}
};

TEST_F(MoltiDescrittori, LAttesaCEELoStessoTastoLaFaFinire) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(programma.in_vita()) << "l'attesa è stata saltata";
    programma.digita("xz");
    finisce_con_stato_zero_e_modo_di_prima();
    EXPECT_EQ(programma.resto_sul_terminale(), "z");
}

// Un launcher che lascia chiuso uno dei descrittori standard: il terminale dell'attesa prende il
// suo numero, il più basso libero, e l'attesa c'è lo stesso.
struct caso_chiuso {
    const char* nome;
    int fd;
    int stato;  // senza standard output non si scrive nulla: 1
};

void PrintTo(const caso_chiuso& c, std::ostream* os) {
    *os << c.nome;
}

class StandardChiuso : public ::testing::TestWithParam<caso_chiuso> {};

TEST_P(StandardChiuso, LAttesaCEELoStessoTastoLaFaFinire) {
    const caso_chiuso& caso = GetParam();
    figlio programma{come_avviare{.esecuzione = {.chiuso = caso.fd}}};
    const termios prima = programma.modo_iniziale();
    programma.scrivi_ingresso(ingresso_consueto);
    programma.chiudi_ingresso();
    ASSERT_TRUE(programma.attendi_modo_grezzo()) << caso.nome << ": l'attesa è stata saltata";
    programma.digita("xz");
    EXPECT_TRUE(esce_con(programma, caso.stato)) << caso.nome;
    EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima)) << caso.nome;
    EXPECT_EQ(programma.resto_sul_terminale(), "z") << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Descrittori, StandardChiuso,
                         ::testing::Values(caso_chiuso{"standard input chiuso", 0, 0},
                                           caso_chiuso{"standard output chiuso", 1, 1},
                                           caso_chiuso{"standard error chiuso", 2, 0}),
                         nome_caso{});

bool e_grezzo(const termios& modo) {
    return (modo.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}

// Segnali che non chiudono e non fermano, a raffiche mentre arriva una freccia un byte alla volta:
// la freccia resta intera, mai a video, e il terminale è grezzo a ogni controllo.
class RafficaDurante : public ::testing::TestWithParam<caso_segnale> {};

TEST_P(RafficaDurante, FrecciaIntera) {
    const caso_segnale& caso = GetParam();
    int tenuti = 0;  // i giri in cui ogni byte è partito entro la finestra dal precedente
    const int fatti = ripeti_gara(40, std::chrono::seconds(6), 300, [&](int giro, auto scarto) {
        SCOPED_TRACE(std::string(caso.nome) + ", giro " + std::to_string(giro) + ", scarto " +
                     std::to_string(scarto.count()) + " us");
        programma_in_attesa prova;
        prova.prepara();
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
        // Prima di ogni byte una raffica, con il modo controllato dopo ogni segnale finché la
        // finestra del byte precedente è aperta; l'ultimo byte arriva con il tasto dopo, che deve
        // restare da leggere.
        cronometro_dei_pezzi tempo;
        for (const char* byte : {"\x1b", "[", "Az"}) {
            for (int i = 0; i < 8; ++i) {
                ::kill(prova.programma.pid(), caso.segnale);
                std::this_thread::sleep_for(scarto / 8);
                const termios modo = prova.programma.modo_terminale();
                if (!tempo.in_tempo()) {
                    return true;  // il test ha tardato: il giro non prova nulla
                }
                EXPECT_TRUE(e_grezzo(modo)) << "modo non grezzo";
            }
            tempo.scrivi([&] { prova.programma.digita(byte); });
        }
        if (!tempo.tenuta()) {
            return true;
        }
        ++tenuti;
        EXPECT_TRUE(esce_con(prova.programma, 0));
        EXPECT_TRUE(stesso_modo(prova.programma.modo_terminale(), prova.prima));
        EXPECT_EQ(prova.programma.leggi_eco(20), "") << "qualcosa è comparso a video";
        EXPECT_EQ(prova.programma.resto_sul_terminale(), "z");
        return !::testing::Test::HasFailure();
    });
    EXPECT_GT(fatti, 0);
    if (tenuti == 0 && !HasFailure()) {
        GTEST_SKIP() << caso.nome << ": in nessun giro i byte sono partiti entro "
                     << finestra_del_tasto.count() << " ms l'uno dall'altro";
    }
}

// Lanciato con lo standard input chiuso, il programma trova il dialogo già finito e apre il
// terminale come descrittore 0: anche lì il tasto e un segnale che chiude gli rendono il modo.
class IngressoChiuso : public ::testing::TestWithParam<caso_segnale> {};

TEST_P(IngressoChiuso, RendeIlModo) {
    const caso_segnale& caso = GetParam();
    figlio programma{come_avviare{.ingresso_chiuso = true}};
    const termios prima = programma.modo_iniziale();
    ASSERT_NE(programma.leggi_fino_a("pezzi in magazzino").find("pezzi in magazzino"),
              std::string::npos);
    ASSERT_TRUE(programma.attendi_modo_grezzo()) << "il terminale non passa al modo grezzo";
    if (caso.segnale == 0) {
        programma.digita("x");
        EXPECT_TRUE(esce_con(programma, 0));
    } else {
        ASSERT_EQ(::kill(programma.pid(), caso.segnale), 0);
        const std::optional<int> stato = programma.attendi_fine();
        ASSERT_TRUE(stato.has_value()) << caso.nome << ": il programma non finisce";
        EXPECT_TRUE(WIFSIGNALED(*stato) && WTERMSIG(*stato) == caso.segnale)
            << caso.nome << ": " << descrivi(*stato);
    }
    EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima)) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Segnali, IngressoChiuso,
                         ::testing::Values(caso_segnale{"un tasto", 0, false},
                                           caso_segnale{"SIGINT", SIGINT, false},
                                           caso_segnale{"SIGTERM", SIGTERM, false},
                                           caso_segnale{"SIGHUP", SIGHUP, false}),
                         nome_caso{});

// clang-format off
std::vector<caso_segnale> segnali_che_non_chiudono() {
    std::vector<caso_segnale> tabella{
        {"SIGCONT", SIGCONT, false}, {"SIGWINCH", SIGWINCH, false}, {"SIGCHLD", SIGCHLD, false},
        {"SIGURG", SIGURG, false},
    };
#if defined(SIGINFO) && !defined(__linux__)
    // Su macOS e sui BSD questi due per default si ignorano.
    tabella.insert(tabella.end(), {{"SIGINFO", SIGINFO, false}, {"SIGIO", SIGIO, false}});
#endif
    return tabella;
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Segnali, RafficaDurante, ::testing::ValuesIn(segnali_che_non_chiudono()),
                         nome_caso{});

// Ctrl+C subito dopo un SIGCONT che non ha fermato nulla è un tasto, non un segnale.
TEST(Gara, CtrlCDopoUnaRipresaEUnTasto) {
    const int fatti = ripeti_gara(40, std::chrono::seconds(6), 300, [&](int giro, auto scarto) {
        SCOPED_TRACE("giro " + std::to_string(giro) + ", scarto " + std::to_string(scarto.count()) +
                     " us");
        programma_in_attesa prova;
        prova.prepara();
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
        ::kill(prova.programma.pid(), SIGCONT);
        std::this_thread::sleep_for(scarto);
        prova.programma.digita("\x03");
        EXPECT_TRUE(esce_con(prova.programma, 0));
        EXPECT_TRUE(stesso_modo(prova.programma.modo_terminale(), prova.prima));
        EXPECT_EQ(prova.programma.resto_sul_terminale(), "");
        return !::testing::Test::HasFailure();
    });
    EXPECT_GT(fatti, 0);
}

TEST(Terminale, UnTastoPremutoPrimaDellAttesaLaFaFinire) {
    figlio programma{come_avviare{}};
    programma.digita("k");
    programma.scrivi_ingresso(ingresso_consueto);
    programma.chiudi_ingresso();
    EXPECT_TRUE(esce_con(programma, 0)) << "il tasto premuto prima è andato perso";
}

TEST(Terminale, DialogoScrittoSulTerminale) {
    come_avviare come;
    come.ingresso_da_pipe = false;
    figlio programma{come};
    programma.digita("viti 100\ndadi 250\nbulloni 40\n");
    const std::string domanda = programma.leggi_fino_a("Fornisci nome di un articolo:  ");
    EXPECT_NE(domanda.find("viti   100\r\ndadi   250\r\nbulloni   40\r\n"
                           "Fornisci nome di un articolo:  "),
              std::string::npos)
        << domanda;
    programma.digita("dadi\n");
    const std::string risposta = programma.leggi_fino_a(risposta_consueta);
    EXPECT_NE(risposta.find(risposta_consueta), std::string::npos) << risposta;
    ASSERT_TRUE(programma.attendi_modo_grezzo());
    programma.digita(" ");
    EXPECT_TRUE(esce_con(programma, 0));
}

// Con SIGHUP ignorato resta solo la fine del terminale a chiudere l'attesa.
class TerminaleCheSparisce : public InAttesaDelTasto {
protected:
    TerminaleCheSparisce() : InAttesaDelTasto(come_avviare{.ignora_sighup = true}) {}
};

TEST_F(TerminaleCheSparisce, FaFinireLAttesa) {
    programma.chiudi_terminale();
    EXPECT_TRUE(esce_con(programma, 0)) << "l'attesa continua su un terminale chiuso";
}

TEST(SenzaTerminale, FinisceSubitoDopoLaRisposta) {
    come_avviare come;
    come.su_terminale = false;
    figlio programma{come};
    programma.scrivi_ingresso(ingresso_consueto);
    programma.chiudi_ingresso();
    EXPECT_EQ(programma.leggi_tutto_uscita(), uscita_consueta);
    EXPECT_EQ(programma.leggi_tutto_errori(), "");
    EXPECT_TRUE(esce_con(programma, 0)) << "senza terminale l'attesa deve finire subito";
}

// Lo standard output che non si lascia scrivere, nel dialogo e con le opzioni che scrivono
// soltanto: il messaggio una volta, lo stato 1.
struct caso_uscita {
    const char* nome;
    const char* file;
    bool chiusa;
    const char* argomento = nullptr;
};

class ScritturaImpossibile : public ::testing::TestWithParam<caso_uscita> {};

TEST_P(ScritturaImpossibile, LoDiceEFinisceConStatoUno) {
    const caso_uscita& caso = GetParam();
    come_avviare come;
    come.su_terminale = false;
    come.uscita = caso.file;
    come.uscita_chiusa = caso.chiusa;
    come.esecuzione.argomento = caso.argomento;
    figlio programma{come};
    programma.scrivi_ingresso(ingresso_consueto);
    programma.chiudi_ingresso();
    EXPECT_EQ(programma.leggi_tutto_errori(),
              "magazzino: errore di scrittura sullo standard output\n")
        << caso.nome;
    EXPECT_TRUE(esce_con(programma, 1)) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(
    Uscite, ScritturaImpossibile,
    ::testing::Values(caso_uscita{"disco pieno", "/dev/full", false},
                      caso_uscita{"descrittore chiuso", nullptr, true},
                      caso_uscita{"help su disco pieno", "/dev/full", false, "--help"},
                      caso_uscita{"version su disco pieno", "/dev/full", false, "--version"},
                      caso_uscita{"help con descrittore chiuso", nullptr, true, "--help"}),
    nome_caso{});

// Il dialogo scritto sul terminale con lo standard output su un disco pieno: l'errore si vede
// appena l'elenco non si scrive, prima che si debba scrivere il nome cercato, e una volta sola.
TEST(ScritturaImpossibileSulTerminale, LoDiceAllaPrimaScritturaEUnaVoltaSola) {
    come_avviare come;
    come.ingresso_da_pipe = false;
    come.uscita = "/dev/full";
    figlio programma{come};
    const std::string messaggio = "magazzino: errore di scrittura sullo standard output";
    programma.digita("viti 100 dadi 250 bulloni 40\n");
    std::string mostrato = programma.leggi_fino_a(messaggio);
    ASSERT_NE(mostrato.find(messaggio), std::string::npos)
        << "nessun errore prima della parola cercata: " << mostrato;
    programma.digita("dadi\n");
    ASSERT_TRUE(programma.attendi_modo_grezzo());
    programma.digita(" ");
    EXPECT_TRUE(esce_con(programma, 1));
    mostrato += programma.leggi_eco(100);
    EXPECT_EQ(mostrato.find(messaggio), mostrato.rfind(messaggio))
        << "detto più volte: " << mostrato;
}

}  // namespace

// SPDX-License-Identifier: MIT
// Il programma costruito, su uno pseudo-terminale vero che è il suo terminale di controllo.
#include "processo.h"

#include "comune.h"
#include "nome_caso.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>
#include <csignal>
#include <cstring>
#include <string>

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
class InAttesaDelTasto : public ::testing::Test {
protected:
    InAttesaDelTasto() : InAttesaDelTasto(come_avviare{}) {}
    explicit InAttesaDelTasto(const come_avviare& come) : programma(come) {}

    void SetUp() override {
        prima = programma.modo_terminale();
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
        {"ISTRIP", (durante.c_iflag & ISTRIP) != 0},
    };
    for (const auto& b : bit) {
        EXPECT_FALSE(b.acceso) << b.nome << " resta acceso durante l'attesa";
    }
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

TEST_P(TastoIntero, ConsumaIlTastoENonCioCheSegue) {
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
                      caso_tasto{"e grave", "\xc3\xa8", "z"},
                      caso_tasto{"euro", "\xe2\x82\xac", "\x1b[B"},
                      caso_tasto{"Alt+x", "\x1bx", "z"}, caso_tasto{"Esc da solo", "\x1b", ""}),
    nome_caso{});

struct caso_segnale {
    const char* nome;
    int segnale;
};

class SegnaleDurante : public InAttesaDelTasto,
                       public ::testing::WithParamInterface<caso_segnale> {};

TEST_P(SegnaleDurante, RendeIlModoEFiniscePerQuelSegnale) {
    const caso_segnale& caso = GetParam();
    ASSERT_EQ(::kill(programma.pid(), caso.segnale), 0);
    const std::optional<int> stato = programma.attendi_fine();
    ASSERT_TRUE(stato.has_value()) << caso.nome << ": il programma non finisce";
    EXPECT_TRUE(WIFSIGNALED(*stato) && WTERMSIG(*stato) == caso.segnale)
        << caso.nome << ": stato " << *stato;
    EXPECT_TRUE(stesso_modo(programma.modo_terminale(), prima)) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Segnali, SegnaleDurante,
                         ::testing::Values(caso_segnale{"SIGTERM", SIGTERM},
                                           caso_segnale{"SIGHUP", SIGHUP},
                                           caso_segnale{"SIGINT", SIGINT},
                                           caso_segnale{"SIGQUIT", SIGQUIT}),
                         nome_caso{});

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

struct caso_uscita {
    const char* nome;
    const char* file;
    bool chiusa;
};

class ScritturaImpossibile : public ::testing::TestWithParam<caso_uscita> {};

TEST_P(ScritturaImpossibile, LoDiceEFinisceConStatoUno) {
    const caso_uscita& caso = GetParam();
    come_avviare come;
    come.su_terminale = false;
    come.uscita = caso.file;
    come.uscita_chiusa = caso.chiusa;
    figlio programma{come};
    programma.scrivi_ingresso(ingresso_consueto);
    programma.chiudi_ingresso();
    EXPECT_EQ(programma.leggi_tutto_errori(),
              "magazzino: errore di scrittura sullo standard output\n")
        << caso.nome;
    EXPECT_TRUE(esce_con(programma, 1)) << caso.nome;
}

INSTANTIATE_TEST_SUITE_P(Uscite, ScritturaImpossibile,
                         ::testing::Values(caso_uscita{"disco pieno", "/dev/full", false},
                                           caso_uscita{"descrittore chiuso", nullptr, true}),
                         nome_caso{});

}  // namespace

// SPDX-License-Identifier: MIT
// Il programma come job di una shell vera, bash o dash, interattiva su uno pseudo-terminale:
// ciò che l'utente fa al prompt mentre il programma è fermo resta dopo la sua fine.
#include "comune.h"
#include "nome_caso.h"
#include "pty_di_sistema.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using casi::PrintTo;

struct shell_vera {
    std::string nome;
    const char* percorso;
    std::vector<const char*> argomenti;
};

// Una shell interattiva con il job control, capo di una sessione il cui terminale di controllo
// è lo pseudo-terminale; il processo dei test fa l'utente dalla parte del master.
class ShellVera : public ::testing::TestWithParam<shell_vera> {
protected:
    void SetUp() override {
        const shell_vera& shell = GetParam();
        if (::access(shell.percorso, X_OK) != 0) {
            GTEST_SKIP() << shell.percorso << " non c'è";
        }
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        cartella = std::filesystem::temp_directory_path() /
                   ("magazzino-shell-" + std::to_string(::getpid()));
        std::filesystem::create_directories(cartella);
        std::ofstream(cartella / "dialogo.txt") << ingresso_consueto;
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                ::dup2(slave, fd);
            }
            if (::chdir(cartella.c_str()) != 0) {
                ::_exit(127);
            }
            ::setenv("PS1", "$ ", 1);
            ::setenv("TERM", "dumb", 1);
            ::setenv("HISTFILE", "/dev/null", 1);
            ::unsetenv("ENV");
            azioni_predefinite();
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(shell.percorso));
            for (const char* a : shell.argomenti) {
                argv.push_back(const_cast<char*>(a));
            }
            argv.push_back(nullptr);
            ::execv(shell.percorso, argv.data());
            ::_exit(127);
        }
    }

    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (lavoro > 0) {
            ::kill(-lavoro, SIGKILL);
        }
        if (master >= 0) {
            ::close(master);
            ::close(slave);
        }
        std::error_code ignorato;
        std::filesystem::remove_all(cartella, ignorato);
    }

    // Scrive un comando al prompt e aspetta la riga che la shell stampa a comando finito: il
    // segno è scritto spezzato, perché l'eco del comando non lo contenga già.
    ::testing::AssertionResult esegui(const std::string& comando) {
        ++comandi;
        const std::string segno = "FATTO" + std::to_string(comandi);
        scrivi_tutto(master, comando + "; echo FAT''TO" + std::to_string(comandi) + "\n");
        return attendi(segno + "\r\n");
    }

    ::testing::AssertionResult attendi(const std::string& testo) {
        const bool visto = entro_il_limite([&] {
            leggi_un_po(master, schermo, 50);
            return schermo.find(testo, guardato) != std::string::npos;
        });
        if (!visto) {
            return ::testing::AssertionFailure()
                   << "manca «" << testo << "» in «" << schermo << "»";
        }
        guardato = schermo.find(testo, guardato) + testo.size();
        return ::testing::AssertionSuccess();
    }

    // Il gruppo che il terminale serve, letto dal master come lo vede la sessione.
    [[nodiscard]] pid_t servito() const { return ::tcgetpgrp(master); }
    // Il modo dell'attesa: anche Ctrl+C è un tasto, cosa che il modo di readline non fa.
    [[nodiscard]] bool grezzo() const {
        return (modo_di(slave).c_lflag & (ICANON | ECHO | ISIG)) == 0;
    }

    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    pid_t lavoro = -1;
    std::filesystem::path cartella;
    std::string schermo;
    std::size_t guardato = 0;
    int comandi = 0;
};

// `kill -TSTP` durante l'attesa, `stty intr ^G` al prompt, `fg`, un tasto: alla fine Ctrl+C non
// è più il carattere d'interruzione, come l'utente ha chiesto mentre il programma era fermo.
TEST_P(ShellVera, UnSttyDatoDaFermoRestaDopoLaFine) {
    const char* altro = std::getenv("MAGAZZINO_PROGRAMMA");
    const std::string programma = altro != nullptr && *altro != '\0' ? altro : MAGAZZINO_ESEGUIBILE;
    ASSERT_TRUE(esegui("stty intr ^C"));
    scrivi_tutto(master, "'" + programma + "' < dialogo.txt\n");
    ASSERT_TRUE(attendi(risposta_consueta));
    ASSERT_TRUE(entro_il_limite([&] { return grezzo() && dorme_in_attesa(servito()); }))
        << "il terminale non diventa grezzo";
    lavoro = servito();
    ASSERT_GT(lavoro, 0);
    ASSERT_NE(lavoro, pid);
    ::kill(-lavoro, SIGTSTP);
    ASSERT_TRUE(entro_il_limite([&] { return servito() == pid && !grezzo(); }))
        << "la shell non si riprende il terminale";
    ASSERT_TRUE(esegui("stty intr ^G"));
    scrivi_tutto(master, "fg\n");
    ASSERT_TRUE(entro_il_limite([&] { return servito() == lavoro && grezzo(); }))
        << "dopo fg il programma non aspetta il tasto";
    scrivi_tutto(master, "x");
    ASSERT_TRUE(entro_il_limite([&] { return servito() == pid; })) << "il programma non finisce";
    lavoro = -1;
    ASSERT_TRUE(esegui("stty -a"));
    EXPECT_TRUE(schermo.rfind("intr = ^G") != std::string::npos)
        << "stty -a non mostra intr = ^G:\n"
        << schermo;
    EXPECT_EQ(modo_di(slave).c_cc[VINTR], '\a');
}

const shell_vera shell_vere[] = {
    {"bash", "/bin/bash", {"--norc", "--noprofile", "-i"}},
    {"dash", "/bin/dash", {"-i"}},
};

INSTANTIATE_TEST_SUITE_P(Shell, ShellVera, ::testing::ValuesIn(shell_vere), nome_caso{});

}  // namespace

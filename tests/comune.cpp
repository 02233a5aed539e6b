// SPDX-License-Identifier: MIT
#include "comune.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

bool stesso_modo(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string descrivi(int stato) {
    if (WIFEXITED(stato)) {
        return "uscito con " + std::to_string(WEXITSTATUS(stato));
    }
    if (WIFSIGNALED(stato)) {
        return std::string("finito per ") + ::strsignal(WTERMSIG(stato));
    }
    if (WIFSTOPPED(stato)) {
        return std::string("fermo per ") + ::strsignal(WSTOPSIG(stato));
    }
    return "stato " + std::to_string(stato);
}

termios modo_di(int fd) {
    termios modo{};
    if (::tcgetattr(fd, &modo) != 0) {
        throw std::runtime_error("tcgetattr fallita");
    }
    return modo;
}

void scrivi_tutto(int fd, std::string_view testo) {
    while (!testo.empty()) {
        const ssize_t scritti = ::write(fd, testo.data(), testo.size());
        if (scritti < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("scrittura al figlio fallita");
        }
        testo.remove_prefix(static_cast<std::size_t>(scritti));
    }
}

bool leggi_un_po(int fd, std::string& dove, int ms) {
    pollfd attesa{fd, POLLIN, 0};
    if (::poll(&attesa, 1, ms) <= 0) {
        return false;
    }
    std::array<char, 4096> pezzo{};
    const ssize_t letti = ::read(fd, pezzo.data(), pezzo.size());
    if (letti <= 0) {
        return false;
    }
    dove.append(pezzo.data(), static_cast<std::size_t>(letti));
    return true;
}

void esegui_programma() {
    const rlimit niente_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &niente_core);
    sigset_t nessuno;
    sigemptyset(&nessuno);
    ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    ::execl(MAGAZZINO_ESEGUIBILE, "magazzino", static_cast<char*>(nullptr));
    ::_exit(127);
}

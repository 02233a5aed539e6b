// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_ESEGUI_PROGRAMMA_H
#define MAGAZZINO_TEST_ESEGUI_PROGRAMMA_H

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

// L'ultimo passo di un figlio già preparato: senza core (i segnali mandati apposta non devono
// lasciarne), senza segnali bloccati ereditati dal test, poi il programma costruito.
[[noreturn]] inline void esegui_programma() {
    const rlimit niente_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &niente_core);
    sigset_t nessuno;
    sigemptyset(&nessuno);
    ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    ::execl(MAGAZZINO_ESEGUIBILE, "magazzino", static_cast<char*>(nullptr));
    ::_exit(127);
}

#endif

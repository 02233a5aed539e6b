// SPDX-License-Identifier: MIT
// Stampa i numeri dei segnali che un processo non riceve quando se li manda: nessuno sul sistema
// vero; sotto un emulatore come qemu-user quelli che l'emulatore non sa recapitare. Ogni
// segnale si prova in un processo figlio, che lo intercetta se può, altrimenti ne muore.
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t ricevuto = 0;

extern "C" void annota(int /*segnale*/) {
    ricevuto = 1;
}

bool arriva(int segnale) {
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        struct sigaction azione {};
        azione.sa_handler = annota;
        sigemptyset(&azione.sa_mask);
        ::sigaction(segnale, &azione, nullptr);  // rifiutata per i numeri della libreria C
        if (::kill(::getpid(), segnale) != 0) {
            ::_exit(2);
        }
        ::_exit(ricevuto != 0 ? 0 : 1);
    }
    int stato = 0;
    if (figlio < 0 || ::waitpid(figlio, &stato, 0) != figlio) {
        return false;
    }
    return (WIFEXITED(stato) && WEXITSTATUS(stato) == 0) ||
           (WIFSIGNALED(stato) && WTERMSIG(stato) == segnale);
}

int ultimo() {
#if defined(SIGRTMAX)
    return SIGRTMAX;
#else
    return NSIG - 1;
#endif
}

}  // namespace

int main() {
    const char* separatore = "";
    for (int segnale = 1; segnale <= ultimo(); ++segnale) {
        if (segnale == SIGKILL || segnale == SIGSTOP || arriva(segnale)) {
            continue;
        }
        std::printf("%s%d", separatore, segnale);
        separatore = " ";
    }
    std::printf("\n");
    return 0;
}

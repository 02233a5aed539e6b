// SPDX-License-Identifier: MIT
// L'attesa del tasto del programma, durante la quale un thread accede a una pagina proibita: un
// SIGSEGV vero, dal processore, non mandato con kill.
#include "attesa_tasto.h"

#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <thread>

int main() {
    std::thread guasto([] {
        termios modo{};
        while (::tcgetattr(STDIN_FILENO, &modo) == 0 && (modo.c_lflag & ICANON) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        void* pagina = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(pagina) = 1;
    });
    attendi_tasto();
    guasto.join();
    return 0;
}

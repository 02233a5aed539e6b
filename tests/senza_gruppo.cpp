// SPDX-License-Identifier: MIT
// Caricato con LD_PRELOAD nel programma in prova, dove il sistema non sa dare a comando l'istante
// in cui un terminale non serve alcun gruppo (mentre il capo della sessione finisce): finché
// esiste il file che dice MAGAZZINO_SENZA_GRUPPO, tcgetpgrp() risponde 0. La prima chiamata crea
// accanto a quel nome il file con ".caricato", perché il test sappia che lo shim c'è (un programma
// statico non lo carica). Senza allocazioni: tcgetpgrp() si chiama anche da un gestore.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

extern "C" pid_t tcgetpgrp(int fd) {
    const char* file = std::getenv("MAGAZZINO_SENZA_GRUPPO");
    if (file != nullptr) {
        constexpr char suffisso[] = ".caricato";
        char segno[4096];
        const std::size_t lunghezza = std::strlen(file);
        if (lunghezza + sizeof suffisso <= sizeof segno) {
            std::memcpy(segno, file, lunghezza);
            std::memcpy(segno + lunghezza, suffisso, sizeof suffisso);
            const int creato = ::open(segno, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (creato >= 0) {
                ::close(creato);
            }
        }
        if (::access(file, F_OK) == 0) {
            return 0;
        }
    }
    pid_t gruppo = 0;
    return ::ioctl(fd, TIOCGPGRP, &gruppo) == 0 ? gruppo : -1;
}

#include "attesa_tasto.h"

#include "descrittore.h"
#include "segnali_di_fine.h"
#include "tasto.h"
#include "terminale_grezzo.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <span>

namespace {

// I byte di un tasto arrivano insieme; uno che tarda più di così è già il tasto seguente.
constexpr long attesa_byte_seguente_ns = 50'000'000;

// Legge un tasto intero, byte per byte, senza toccare ciò che viene dopo. Ritorna anche quando
// il terminale sparisce (fine dell'ingresso, errore, aggancio chiuso) o arriva un segnale.
void leggi_un_tasto(int fd, const sigset_t& maschera) {
    std::array<unsigned char, lunghezza_massima_tasto> ricevuti{};
    std::size_t quanti = 0;
    while (quanti < ricevuti.size()) {
        const timespec limite{0, attesa_byte_seguente_ns};
        pollfd attesa{fd, POLLIN, 0};
        // Il primo byte si aspetta senza limite; ppoll sblocca i segnali solo mentre aspetta.
        const int pronti = ::ppoll(&attesa, 1, quanti == 0 ? nullptr : &limite, &maschera);
        if (pronti < 0) {
            if (errno == EINTR && segnali_di_fine::ricevuto() == 0) {
                continue;
            }
            return;
        }
        if (pronti == 0 || (attesa.revents & POLLIN) == 0) {
            return;  // il tasto è tutto qui, oppure il terminale non c'è più
        }
        const ssize_t letti = ::read(fd, &ricevuti[quanti], 1);
        if (letti < 0 && errno == EINTR) {
            continue;
        }
        if (letti <= 0) {
            return;
        }
        ++quanti;
        if (lunghezza_tasto(std::span<const unsigned char>(ricevuti.data(), quanti))) {
            return;
        }
    }
}

}  // namespace

void attendi_tasto() {
    int segnale = 0;
    {
        const descrittore console{::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC)};
        if (!console.valido()) {
            return;
        }
        const segnali_di_fine segnali;
        const terminale_grezzo grezzo{console.fd()};
        if (!grezzo.attivo()) {
            return;
        }
        leggi_un_tasto(console.fd(), segnali.maschera_attesa());
        segnale = segnali_di_fine::ricevuto();
    }
    // Terminale e gestori sono di nuovo quelli di prima: il segnale ora fa ciò che doveva.
    // Se il processo aveva un gestore suo, raise() ritorna e l'attesa è comunque finita.
    if (segnale != 0) {
        static_cast<void>(std::raise(segnale));
    }
}

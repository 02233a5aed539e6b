// SPDX-License-Identifier: MIT
#include "uscita_sorvegliata.h"

#include <utility>

uscita_sorvegliata::uscita_sorvegliata(std::ostream& stream, std::function<void()> al_primo_errore)
    : stream_(stream), di_prima_(stream.rdbuf()), al_primo_errore_(std::move(al_primo_errore)) {
    stream_.rdbuf(this);
}

uscita_sorvegliata::~uscita_sorvegliata() {
    // rdbuf() azzera lo stato dello stream: un errore già avvenuto deve restare visibile.
    const std::ios_base::iostate stato = stream_.rdstate();
    stream_.rdbuf(di_prima_);
    stream_.setstate(stato);
}

void uscita_sorvegliata::rifiutata() {
    if (fallita_) {
        return;
    }
    // Prima di chiamare: il messaggio può far scaricare di nuovo questo stesso stream (std::cerr
    // è legato a std::cout), che deve trovare l'errore già detto.
    fallita_ = true;
    if (al_primo_errore_) {
        al_primo_errore_();
    }
}

uscita_sorvegliata::int_type uscita_sorvegliata::overflow(int_type carattere) {
    if (traits_type::eq_int_type(carattere, traits_type::eof())) {
        return traits_type::not_eof(carattere);
    }
    const int_type scritto = di_prima_->sputc(traits_type::to_char_type(carattere));
    if (traits_type::eq_int_type(scritto, traits_type::eof())) {
        rifiutata();
    }
    return scritto;
}

std::streamsize uscita_sorvegliata::xsputn(const char_type* testo, std::streamsize quanti) {
    const std::streamsize scritti = di_prima_->sputn(testo, quanti);
    if (scritti < quanti) {
        rifiutata();
    }
    return scritti;
}

int uscita_sorvegliata::sync() {
    const int esito = di_prima_->pubsync();
    if (esito != 0) {
        rifiutata();
    }
    return esito;
}

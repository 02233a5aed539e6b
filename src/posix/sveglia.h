// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_SVEGLIA_H
#define MAGAZZINO_SVEGLIA_H

enum class sveglia {
    byte,     // il terminale ha qualcosa da leggere (o non c'è più: lo dice read())
    scaduta,  // il tempo dato è passato
    segnale,  // un gestore ha scritto sulla pipe, o ha interrotto l'attesa
    arresto,  // un segnale di arresto è in sospeso
    errore,
};

// Aspetta un byte sul terminale, un segnale sulla pipe dei gestori o un arresto in sospeso sul
// descrittore `arresti` (-1 se non c'è), senza limite se `ms` è negativo, altrimenti al più `ms`
// millisecondi. Un descrittore vale qualunque sia il numero: niente limite di FD_SETSIZE.
sveglia aspetta(int terminale, int segnali, int arresti, int ms);

// Vero se sul terminale c'è già qualcosa da leggere, senza aspettare.
bool byte_in_coda(int terminale);

#endif

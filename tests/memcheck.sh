#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Il programma costruito sotto valgrind memcheck, senza terminale, su un ingresso di esempio:
# qualunque errore di memoria o perdita fa fallire il caso.
set -euo pipefail
eseguibile=$1
caso=$2

lungo=$(head -c 1048576 /dev/zero | tr '\0' x)
case "$caso" in
    consueto) ingresso='viti 100 dadi 250 bulloni 40 dadi' ;;
    vuoto) ingresso='' ;;
    assente) ingresso='viti 100 dadi 250 bulloni 40 chiodi' ;;
    nome_di_due_parole) ingresso='vite M4 100 dadi 250 bulloni 40 dadi' ;;
    fuori_intervallo) ingresso='viti 99999999999 dadi 250 bulloni 40 dadi' ;;
    nome_di_un_mebibyte) ingresso="$lungo 5 dadi 250 bulloni 40 $lungo" ;;
    *) echo "caso sconosciuto: $caso" >&2; exit 2 ;;
esac

# setsid: senza terminale di controllo l'attesa del tasto finisce subito.
printf '%s' "$ingresso" |
    setsid --wait valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=definite,indirect,possible "$eseguibile" > /dev/null

#!/bin/sh
# SPDX-License-Identifier: MIT
# Gira dentro l'emulatore di terminale, sul suo terminale: esegue un caso alla volta come glielo
# chiede il pilota (scripts/terminali.sh) dalla pipe con nome `comandi`, e ne scrive l'esito in
# file della cartella data. Il pilota preme i tasti come eventi X, da fuori.
#   dentro.sh cartella programma
set -u
cartella=$1
programma=$2
tty > "$cartella/tty"
stty -g > "$cartella/modo"
# I byte rimasti sul terminale: letti grezzi finché per 0,3 s non ne arriva altro.
resto() {
    stty raw -echo min 0 time 3
    tutti=""
    while pezzo=$(dd bs=4096 count=1 2> /dev/null | od -An -v -tx1) && [ -n "$pezzo" ]; do
        tutti="$tutti $pezzo"
    done
    echo $tutti
}
while read -r comando caso < "$cartella/comandi"; do
    prima=$(stty -g)
    case $comando in
        calibra)
            # I byte che il terminale manda per i tasti, senza il programma.
            stty raw -echo min 0 time 5
            echo pronto > "$cartella/pronto.$caso"
            sleep 0.5
            resto > "$cartella/byte.$caso"
            ;;
        prova)
            echo avvio > "$cartella/pronto.$caso"
            "$programma" < "$cartella/dialogo.txt" > /dev/null
            stato=$?
            dopo=$(stty -g)
            rimasti=$(resto)
            printf '%s\n%s\n%s\n%s\n' "$stato" "$prima" "$dopo" "$rimasti" > "$cartella/esito.tmp"
            mv "$cartella/esito.tmp" "$cartella/esito.$caso"
            ;;
        fine)
            exit 0
            ;;
    esac
    stty "$prima"
    echo fatto > "$cartella/fatto.$caso"
done

#!/bin/sh
# SPDX-License-Identifier: MIT
# Gira dentro l'emulatore di terminale, sul suo terminale, ed esegue un caso alla volta come
# glielo chiede il pilota (scripts/terminali.sh): un file `comando.N` per caso, con dentro
# «calibra», «prova», «dialogo» o «fine»; l'esito in altri file della stessa cartella. Il pilota
# preme i tasti da fuori: come eventi X, o sulla tastiera della macchina virtuale.
# Con `elenco`, vi aggiunge il nome di ogni file d'esito appena è completo, nell'ordine: chi non
# vede la cartella (la macchina virtuale della console di Linux) li manda al pilota da lì.
#   dentro.sh cartella programma [elenco]
set -u
cartella=$1
programma=$2
elenco=${3:-}
# Un file d'esito compare intero (scritto a parte, poi rinominato) e, se c'è, nell'elenco.
scrivi() {
    cat > "$cartella/$1.tmp"
    mv "$cartella/$1.tmp" "$cartella/$1"
    [ -z "$elenco" ] || echo "$1" >> "$elenco"
}
terminale=$(tty)
echo "$terminale" | scrivi tty
# I byte rimasti sul terminale: letti grezzi finché per 0,3 s non ne arriva altro.
resto() {
    stty raw -echo min 0 time 3
    tutti=""
    while pezzo=$(dd bs=4096 count=1 2> /dev/null | od -An -v -tx1) && [ -n "$pezzo" ]; do
        tutti="$tutti $pezzo"
    done
    echo $tutti
}
# Dove c'è strace, le letture del programma dal terminale: quando un tasto manca, dicono se l'ha
# preso il programma o se al terminale non è mai arrivato. Nei file di strace il percorso del
# descrittore e i byte letti sono in esadecimale (-xx); qui diventano «c3 a8».
if command -v strace > /dev/null; then
    traccia() { strace -o "$cartella/letti.$n.strace" -e trace=read -e signal=none -y -xx -s 4096 "$@"; }
    letti() {
        sed -n 's/^read([0-9]*<\\x2f\\x64\\x65\\x76\\x2f\\x74\\x74\\x79>, "\([^"]*\)".*/\1/p' \
            "$cartella/letti.$n.strace" | sed 's/\\x/ /g' | tr -d '\n' | sed 's/^ //'
        echo
    }
else
    traccia() { "$@"; }
    letti() { echo "?"; }
fi
# Scrive `pronto.N` appena il modo del terminale non è più quello dato: il programma aspetta il
# tasto. Al più 10 s. Gira in background, dove lo standard input è /dev/null: il terminale lo si
# nomina.
pronto_se_grezzo() {
    i=0
    while [ "$(stty -g < "$terminale")" = "$1" ] && [ "$i" -lt 500 ]; do
        sleep 0.02
        i=$((i + 1))
    done
    scrivi "pronto.$2" < /dev/null
}
n=1
while :; do
    # Senza comandi per un minuto il pilota non c'è più.
    i=0
    while [ ! -e "$cartella/comando.$n" ] && [ "$i" -lt 3000 ]; do
        sleep 0.02
        i=$((i + 1))
    done
    comando=$(cat "$cartella/comando.$n" 2> /dev/null || echo fine)
    prima=$(stty -g)
    case $comando in
        calibra)
            # I byte che il terminale manda per i tasti, senza il programma.
            stty raw -echo min 0 time 5
            scrivi "pronto.$n" < /dev/null
            sleep 0.5
            resto | scrivi "byte.$n"
            ;;
        prova | dialogo)
            pronto_se_grezzo "$prima" "$n" &
            if [ "$comando" = prova ]; then
                traccia "$programma" < "$cartella/dialogo.txt" > /dev/null
            else
                scrivi "avviato.$n" < /dev/null
                "$programma" > /dev/null
            fi
            stato=$?
            dopo=$(stty -g)
            wait
            rimasti=$(resto)
            if [ "$comando" = prova ]; then letti=$(letti); else letti="?"; fi
            printf '%s\n%s\n%s\n%s\n%s\n' "$stato" "$prima" "$dopo" "$rimasti" "$letti" | scrivi "esito.$n"
            ;;
        *)
            exit 0
            ;;
    esac
    stty "$prima"
    scrivi "fatto.$n" < /dev/null
    n=$((n + 1))
done

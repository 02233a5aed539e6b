#!/bin/sh
# SPDX-License-Identifier: MIT
# Dentro la macchina virtuale, tra la porta seriale (standard input e output) e la cartella dei
# casi di dentro.sh. Dal pilota arrivano righe «comando N testo», che diventano comando.N; al
# pilota vanno i file d'esito nell'ordine dell'elenco: «file nome», le righe precedute da «|»,
# «fine». Finisce quando finisce dentro.sh, di cui ha il pid.
#   ponte_vm.sh cartella pid
cartella=$1
dentro=$2
# Un comando asincrono leggerebbe /dev/null: la porta la si passa per nome di descrittore.
exec 3<&0
while IFS= read -r riga; do
    case $riga in
        "comando "*)
            riga=${riga#comando }
            echo "${riga#* }" > "$cartella/comando.tmp"
            mv "$cartella/comando.tmp" "$cartella/comando.${riga%% *}"
            ;;
    esac
done <&3 &
comandi=$!
# I nomi nuovi dell'elenco, ogni 20 ms (tail -f di busybox guarda una volta al secondo): letto
# da un descrittore che resta aperto, ogni giro riprende da dove era arrivato, senza processi in
# più, che sotto emulazione costano.
exec 4< "$cartella/elenco"
while :; do
    vivo=true
    kill -0 "$dentro" 2> /dev/null || vivo=false
    while IFS= read -r nome <&4; do
        echo "file $nome"
        while IFS= read -r riga || [ -n "$riga" ]; do
            echo "|$riga"
        done < "$cartella/$nome"
        echo fine
    done
    $vivo || break
    sleep 0.02
done
kill "$comandi" 2> /dev/null

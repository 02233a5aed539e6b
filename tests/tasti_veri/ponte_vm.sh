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
# I nomi nuovi dell'elenco, ogni 20 ms (tail -f di busybox guarda una volta al secondo).
inviati=0
while :; do
    vivo=true
    kill -0 "$dentro" 2> /dev/null || vivo=false
    totale=$(wc -l < "$cartella/elenco")
    while [ "$inviati" -lt "$totale" ]; do
        inviati=$((inviati + 1))
        nome=$(sed -n "${inviati}p" "$cartella/elenco")
        echo "file $nome"
        sed 's/^/|/' "$cartella/$nome"
        echo fine
    done
    $vivo || break
    sleep 0.02
done
kill "$comandi" 2> /dev/null

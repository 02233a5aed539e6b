#!/usr/bin/env bash
# Installazione, pagina di manuale e pacchetto Debian: costruisce, controlla, installa con dpkg,
# prova il programma installato e lo rimuove. Da eseguire come root (dpkg -i).
set -euo pipefail
cd "$(dirname "$0")/.."

errore() { echo "pacchetto: $*" >&2; exit 1; }

# La pagina di manuale si impagina senza un avviso.
avvisi=$(groff -man -ww -z man/magazzino.1 2>&1)
[ -z "$avvisi" ] || errore "la pagina di manuale ha avvisi: $avvisi"

cmake -S . -B build-pacchetto -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-pacchetto --parallel > /dev/null

cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT

# cmake --install mette programma e manuale sotto il prefisso.
cmake --install build-pacchetto --prefix "$cartella/prefisso" > /dev/null
for file in bin/magazzino share/man/man1/magazzino.1; do
    [ -f "$cartella/prefisso/$file" ] || errore "cmake --install non mette $file"
done

(cd build-pacchetto && cpack -G DEB > /dev/null)
deb=$(ls build-pacchetto/magazzino_*_*.deb)
contenuto=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/magazzino ./usr/share/man/man1/magazzino.1; do
    grep -qx "$file" <<< "$contenuto" || errore "il pacchetto non contiene $file"
done
[ "$(dpkg-deb -f "$deb" Package)" = magazzino ] || errore "nome del pacchetto"
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)" ] ||
    errore "la versione del pacchetto non è quella del progetto"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || errore "mancano le dipendenze calcolate"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || errore "manca il manutentore"

dpkg -i "$deb" > /dev/null
trap 'dpkg -r magazzino > /dev/null 2>&1 || true; rm -rf "$cartella"' EXIT
atteso=$'viti   100\ndadi   250\nbulloni   40\nFornisci nome di un articolo:  L\'articolo  dadi  ha   250 pezzi in magazzino'
uscita=$(printf 'viti 100 dadi 250 bulloni 40 dadi' | setsid -w /usr/bin/magazzino)
[ "$uscita" = "$atteso" ] || errore "il programma installato risponde: $uscita"
man -w magazzino > /dev/null 2>&1 || [ -f /usr/share/man/man1/magazzino.1 ] || errore "manuale non installato"
dpkg -r magazzino > /dev/null
echo "pacchetto: $(basename "$deb") si installa, funziona e si rimuove"

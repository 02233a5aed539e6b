#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Il programma per Windows, compilato con mingw-w64 e avviato sotto wine senza console, deve
# scrivere esattamente ciò che scrive quello per Linux, a parte gli a capo (CR LF su Windows).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake --no-warn-unused-cli > /dev/null
cmake --build build-windows --parallel > /dev/null
cmake -S . -B build > /dev/null
cmake --build build --parallel --target magazzino > /dev/null

source scripts/prefisso_wine.sh

ingressi=(
    'viti 100 dadi 250 bulloni 40 dadi'
    $'viti\n100\ndadi\n250\nbulloni\n40\ndadi\n'
    $'viti 100\r\ndadi 250\r\nbulloni 40\r\ndadi\r\n'
    'viti 100 dadi 250 dadi 40 dadi'
    'viti 100 dadi 250 bulloni 40 chiodi'
    'vite M4 100 dadi 250 bulloni 40 dadi'
    'viti 100 dadi 250 bulloni 40'
    'viti 100 dadi'
    'viti 12abc 250 bulloni 40 abc'
    ''
    'viti 2147483648 dadi 250 bulloni 40 dadi'
    'a -2147483649 b +7 c -0 b altro 9'
    $'caff\xc3\xa8 5 t\xc3\xa8 8 x 1 caff\xc3\xa8'
)

diversi=0
for i in "${!ingressi[@]}"; do
    printf '%s' "${ingressi[$i]}" > "$cartella/ingresso"
    # setsid: nessun terminale, quindi nessuna console e nessuna attesa del tasto.
    stato_linux=0
    setsid -w build/magazzino < "$cartella/ingresso" > "$cartella/linux" || stato_linux=$?
    stato_windows=0
    setsid -w "$wine" build-windows/magazzino.exe < "$cartella/ingresso" > "$cartella/windows" \
        2> "$cartella/wine.txt" || stato_windows=$?
    sed 's/\r$//' "$cartella/windows" > "$cartella/windows.lf"
    if ! cmp -s "$cartella/linux" "$cartella/windows.lf" || [ "$stato_linux" != "$stato_windows" ]; then
        echo "ingresso $i: le uscite differiscono (stato $stato_linux e $stato_windows)"
        diff <(od -c "$cartella/linux") <(od -c "$cartella/windows.lf") || true
        diversi=$((diversi + 1))
    elif ! grep -q $'\r$' "$cartella/windows" ; then
        echo "ingresso $i: il programma per Windows non scrive CR LF"
        diversi=$((diversi + 1))
    fi
done
# --help e --version: gli stessi testi, tranne che su Windows il tasto si aspetta sulla console e
# i particolari sono in manuale.html, accanto al programma.
for opzione in --help -h --version; do
    build/magazzino "$opzione" > "$cartella/linux"
    if [ "$opzione" != --version ]; then
        sed -i -e 's/un tasto sul terminale/un tasto sulla console/' -e '/^Tutti i particolari/,$d' "$cartella/linux"
        echo 'Tutti i particolari sono in manuale.html, accanto al programma.' >> "$cartella/linux"
    fi
    setsid -w "$wine" build-windows/magazzino.exe "$opzione" < /dev/null > "$cartella/windows" 2> "$cartella/wine.txt"
    if ! sed 's/\r$//' "$cartella/windows" | cmp -s "$cartella/linux" -; then
        echo "$opzione: il testo per Windows non è quello atteso"
        diff "$cartella/linux" <(sed 's/\r$//' "$cartella/windows") || true
        diversi=$((diversi + 1))
    fi
done
echo "Windows sotto wine e Linux: $(( ${#ingressi[@]} + 3 - diversi )) uscite uguali, $diversi diverse"
[ "$diversi" -eq 0 ]

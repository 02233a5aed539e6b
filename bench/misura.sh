#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Misura il programma come processo intero, senza console, accanto a un riferimento in C++ che
# legge le stesse parole con std::cin non sincronizzato con stdio.
#
#   bench/misura.sh            misure vere: ingressi grandi, mediana di più esecuzioni
#   bench/misura.sh --rapida   ingressi piccoli e un'esecuzione sola: prova che tutto funzioni
#
# Servono hyperfine, valgrind e /usr/bin/time (pacchetti hyperfine, valgrind, time); per la coda
# di eventi della console di Windows anche mingw-w64, wine e git, e la storia del repository.
# Stampa i rapporti e se rientrano negli obiettivi; non fallisce per un tempo.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--rapida" ]; then
    mib_in_piu=2 mib_nome=1 esecuzioni=1 riscaldamento=0 rapida=true eventi=1000 giri_wine=1
else
    mib_in_piu=200 mib_nome=64 esecuzioni=15 riscaldamento=2 rapida=false eventi=10000 giri_wine=5
fi
# Il programma per Windows che legge la coda della console un evento per volta, per il confronto.
vecchio_windows=4e16c95
sorgenti=$PWD

cmake --preset rilascio > /dev/null
cmake --build --preset rilascio > /dev/null
programma=$PWD/build-rilascio/magazzino
riferimento=$PWD/build-rilascio/bench/riferimento
# Lo stesso programma con la libreria standard del C++ condivisa, come nel pacchetto Debian.
cmake -S . -B build-rilascio-condivisa -DCMAKE_BUILD_TYPE=Release -DMAGAZZINO_LIBSTDCXX_STATICA=OFF > /dev/null
cmake --build build-rilascio-condivisa --parallel --target magazzino > /dev/null
condiviso=$PWD/build-rilascio-condivisa/magazzino

cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT
cd "$cartella"

printf 'viti 100 dadi 250 bulloni 40 dadi\n' > a
{ cat a; head -c $((mib_in_piu * 1024 * 1024)) < <(yes 'chiodi 7'); } > b
nome=$(head -c $((mib_nome * 1024 * 1024)) /dev/zero | tr '\0' n)
{ printf '%s 5 dadi 250 bulloni 40 ' "$nome"; printf '%s\n' "$nome"; } > c
unset nome

# Mediana dei tempi (secondi) di ogni comando, nell'ordine dato.
hyperfine --style none --warmup "$riscaldamento" --runs "$esecuzioni" --export-csv tempi.csv \
    "setsid -w $programma < a > /dev/null" \
    "setsid -w $programma < b > /dev/null" \
    "setsid -w $programma < c > /dev/null" \
    "setsid -w $riferimento < c > /dev/null" > /dev/null 2> hyperfine.txt ||
    { cat hyperfine.txt >&2; exit 1; }
mapfile -t mediane < <(tail -n +2 tempi.csv | awk -F, '{print $4}')

# Picco di memoria residente (KiB), mediana di più esecuzioni.
picco() {
    local eseguibile=$1 i
    for ((i = 0; i < esecuzioni; i++)); do
        setsid -w /usr/bin/time -f '%M' -o picco.txt "$eseguibile" < c > /dev/null
        cat picco.txt
    done | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
picco_programma=$(picco "$programma")
picco_riferimento=$(picco "$riferimento")
ingresso_kib=$(( $(stat -c %s c) / 1024 ))

# Istruzioni eseguite, contate da callgrind: ripetibili anche su una macchina carica.
istruzioni() {
    setsid -w valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < a 2>&1 > /dev/null |
        awk '/Collected :/ {print $NF}'
}
istruzioni_programma=$(istruzioni "$programma")
istruzioni_riferimento=$(istruzioni "$riferimento")
istruzioni_condiviso=$(istruzioni "$condiviso")

# Tre cifre significative, con la virgola decimale come il resto del rapporto: di più, da
# un'esecuzione all'altra, non si ripete.
tre_cifre() {
    awk -v x="$1" 'BEGIN {
        if (x == 0) { print 0; exit }
        a = x < 0 ? -x : x
        e = int(log(a) / log(10)); if (10 ^ e > a) e--
        d = 2 - e; r = int(a * 10 ^ d + 0.5) / 10 ^ d; if (x < 0) r = -r
        s = d > 0 ? sprintf("%." d "f", r) : sprintf("%d", r); sub(/\./, ",", s); print s
    }'
}
rapporto() { tre_cifre "$(awk -v a="$1" -v b="$2" 'BEGIN {print a / b}')"; }
entro() { awk -v r="${1/,/.}" -v m="$2" 'BEGIN {print (r <= m) ? "sì" : "NO"}'; }

r_b=$(rapporto "${mediane[1]}" "${mediane[0]}")
r_c=$(rapporto "${mediane[2]}" "${mediane[3]}")
r_m=$(rapporto "$picco_programma" "$ingresso_kib")
r_i=$(rapporto "$istruzioni_programma" "$istruzioni_riferimento")
ms() { tre_cifre "$(awk -v s="$1" 'BEGIN {print s * 1000}')"; }

echo "esecuzioni: $esecuzioni; nome lungo: $mib_nome MiB; parole in più: $mib_in_piu MiB"
echo "(a) dialogo consueto: $(ms "${mediane[0]}") ms; (b) con le parole in più: $(ms "${mediane[1]}") ms"
echo "(c) nomi lunghi: $(ms "${mediane[2]}") ms, riferimento $(ms "${mediane[3]}") ms"
echo "(c) picco di memoria: $(tre_cifre "$picco_programma") KiB (riferimento $(tre_cifre "$picco_riferimento") KiB) su un ingresso di $(tre_cifre "$ingresso_kib") KiB"
echo "(a) istruzioni: $(tre_cifre "$istruzioni_programma") (riferimento $(tre_cifre "$istruzioni_riferimento"); con la libreria standard condivisa $(tre_cifre "$istruzioni_condiviso"))"
# (d) La console di Windows sotto wine: una coda di eventi di focus e poi una x, che il
# programma passa guardando gli eventi a blocchi, accanto a quello che li guardava uno per volta.
coda_windows() {
    if ! command -v wine > /dev/null || ! command -v x86_64-w64-mingw32-g++-posix > /dev/null ||
        ! git -C "$sorgenti" cat-file -e "$vecchio_windows^{commit}" 2> /dev/null; then
        echo "(d) coda della console: saltata (servono wine, mingw-w64 e la storia del repository)"
        return
    fi
    cmake -S "$sorgenti" -B "$sorgenti/build-windows-test" --toolchain cmake/mingw-w64-x86_64.cmake \
        -DMAGAZZINO_TEST=ON --no-warn-unused-cli > /dev/null
    cmake --build "$sorgenti/build-windows-test" --parallel > /dev/null
    git -C "$sorgenti" archive "$vecchio_windows" | (mkdir vecchio && tar -x -C vecchio)
    cmake -S vecchio -B vecchio/build --toolchain cmake/mingw-w64-x86_64.cmake \
        --no-warn-unused-cli > /dev/null
    cmake --build vecchio/build --parallel --target magazzino > /dev/null
    cp "$sorgenti/build-windows-test/pilota_console.exe" "$sorgenti/build-windows-test/magazzino.exe" .
    cp vecchio/build/magazzino.exe magazzino-vecchio.exe
    (
        source "$sorgenti/scripts/prefisso_wine.sh"
        mediana() {
            local exe=$1 i
            for ((i = 0; i < giri_wine; i++)); do
                timeout 300 "$wine" pilota_console.exe --misura "$eventi" "$exe" < /dev/null | tr -d '\r'
            done | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
        }
        nuovo=$(mediana magazzino.exe)
        vecchio=$(mediana magazzino-vecchio.exe)
        echo "(d) coda della console sotto wine, $eventi eventi di focus e una x: $(tre_cifre "$nuovo") ms, un evento per volta ($vecchio_windows) $(tre_cifre "$vecchio") ms"
    )
}
coda_windows

echo
if $rapida; then
    # Un'esecuzione su ingressi piccoli non misura nulla: nessun giudizio sugli obiettivi.
    echo "| misura | rapporto | obiettivo |"
    echo "|---|---|---|"
    echo "| tempo (b) / (a) | $r_b | al più 1,2 |"
    echo "| tempo (c) / riferimento | $r_c | al più 1 |"
    echo "| picco di memoria (c) / ingresso | $r_m | al più 2,5 |"
    echo "| istruzioni (a) / riferimento | $r_i | al più 1 |"
else
    echo "| misura | rapporto | obiettivo | raggiunto |"
    echo "|---|---|---|---|"
    echo "| tempo (b) / (a) | $r_b | al più 1,2 | $(entro "$r_b" 1.2) |"
    echo "| tempo (c) / riferimento | $r_c | al più 1 | $(entro "$r_c" 1) |"
    echo "| picco di memoria (c) / ingresso | $r_m | al più 2,5 | $(entro "$r_m" 2.5) |"
    echo "| istruzioni (a) / riferimento | $r_i | al più 1 | $(entro "$r_i" 1) |"
fi

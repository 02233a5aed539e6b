#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Misura il programma come processo intero, senza console, accanto a un riferimento in C++ che
# legge le stesse parole con std::cin non sincronizzato con stdio.
#
#   bench/misura.sh            misure vere: ingressi grandi, mediana di più esecuzioni
#   bench/misura.sh --rapida   ingressi piccoli e un'esecuzione sola: prova che tutto funzioni
#
# Servono hyperfine, valgrind e /usr/bin/time (pacchetti hyperfine, valgrind, time); per le misure
# sulla console di Windows, (d), (e) e (f), anche mingw-w64, wine e git, e la storia del
# repository. Stampa i rapporti e se rientrano negli obiettivi; non fallisce per un tempo, ma per
# una misura che non riesce, con il suo motivo.
set -Eeuo pipefail
cd "$(dirname "$0")/.."
# Nessuna uscita senza una parola: un comando che fallisce fuori dai controlli dice dove (lo
# stato 3 è di fallita(), che l'ha già detto).
trap 'stato=$?; [ "$stato" = 3 ] || echo "misura: si ferma alla riga $LINENO: ${BASH_COMMAND%%$'"'"'\n'"'"'*}" >&2' ERR

if [ "${1:-}" = "--rapida" ]; then
    mib_in_piu=2 mib_nome=1 esecuzioni=1 riscaldamento=0 rapida=true eventi=1000 giri_wine=1
else
    mib_in_piu=200 mib_nome=64 esecuzioni=15 riscaldamento=2 rapida=false eventi=10000 giri_wine=9
fi
# I programmi per Windows del confronto: uno che legge la coda della console un evento per volta,
# e quello di prima del filtro degli eventi, che non chiedeva la tastiera.
vecchio_windows=4e16c95
prima_del_filtro=7f133e1
# Una misura che non riesce ferma lo script con il suo motivo: non entra mai in una mediana.
fallita() { echo "misura: $*" >&2; exit 3; }
sorgenti=$PWD

# Una costruzione in silenzio, se riesce; se no, con ciò che ha detto.
costruisci() {
    local detto
    detto=$("$@" 2>&1) || { echo "$detto" >&2; fallita "la costruzione non riesce: $*"; }
}
costruisci cmake --preset rilascio
costruisci cmake --build --preset rilascio
programma=$PWD/build-rilascio/magazzino
riferimento=$PWD/build-rilascio/bench/riferimento
# Lo stesso programma con la libreria standard del C++ condivisa, come nel pacchetto Debian.
costruisci cmake -S . -B build-rilascio-condivisa -DCMAKE_BUILD_TYPE=Release -DMAGAZZINO_LIBSTDCXX_STATICA=OFF
costruisci cmake --build build-rilascio-condivisa --parallel --target magazzino
condiviso=$PWD/build-rilascio-condivisa/magazzino

cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT
cd "$cartella"

printf 'viti 100 dadi 250 bulloni 40 dadi\n' > a
# yes finisce per SIGPIPE quando head ha preso ciò che serve: non è un errore.
{ cat a; { yes 'chiodi 7' || true; } | head -c $((mib_in_piu * 1024 * 1024)); } > b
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

# La mediana dei numeri dati, uno per riga.
mediana() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
numero() { [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; }

# Picco di memoria residente (KiB), mediana di più esecuzioni.
picco() {
    local eseguibile=$1 i valori=()
    for ((i = 0; i < esecuzioni; i++)); do
        setsid -w /usr/bin/time -f '%M' -o picco.txt "$eseguibile" < c > /dev/null ||
            fallita "$eseguibile su (c) non finisce con lo stato 0"
        valori+=("$(tail -n 1 picco.txt)")
        numero "${valori[-1]}" || fallita "/usr/bin/time non dà il picco di $eseguibile: ${valori[-1]}"
    done
    printf '%s\n' "${valori[@]}" | mediana
}
picco_programma=$(picco "$programma")
picco_riferimento=$(picco "$riferimento")
ingresso_kib=$(( $(stat -c %s c) / 1024 ))

# Istruzioni eseguite, contate da callgrind: ripetibili anche su una macchina carica.
istruzioni() {
    local conto
    conto=$(setsid -w valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" < a 2>&1 > /dev/null |
        awk '/Collected :/ {print $NF}')
    numero "$conto" || fallita "callgrind non conta le istruzioni di $1"
    echo "$conto"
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
# (d), (e), (f): la console di Windows sotto wine, con il pilota dei casi. (d) una coda di eventi
# di focus e poi una x, che il programma passa guardando gli eventi a blocchi, accanto a quello
# che li guardava uno per volta; (e) dall'avvio al modo grezzo e (f) da una x, senza altri eventi
# prima, alla fine, accanto al programma di prima del filtro. Ogni giro alterna i due programmi.
coda_windows() {
    if ! command -v wine > /dev/null || ! command -v x86_64-w64-mingw32-g++-posix > /dev/null ||
        ! git -C "$sorgenti" cat-file -e "$vecchio_windows^{commit}" 2> /dev/null ||
        ! git -C "$sorgenti" cat-file -e "$prima_del_filtro^{commit}" 2> /dev/null; then
        echo "(d) (e) (f) console di Windows: saltate (servono wine, mingw-w64 e la storia del repository)"
        return
    fi
    costruisci cmake -S "$sorgenti" -B "$sorgenti/build-windows-test" \
        --toolchain "$sorgenti/cmake/mingw-w64-x86_64.cmake" -DMAGAZZINO_TEST=ON --no-warn-unused-cli
    costruisci cmake --build "$sorgenti/build-windows-test" --parallel
    cp "$sorgenti/build-windows-test/pilota_console.exe" "$sorgenti/build-windows-test/magazzino.exe" .
    local commit
    for commit in "$vecchio_windows" "$prima_del_filtro"; do
        mkdir "$commit"
        git -C "$sorgenti" archive "$commit" | tar -x -C "$commit"
        costruisci cmake -S "$commit" -B "$commit/build" --toolchain "$PWD/$commit/cmake/mingw-w64-x86_64.cmake" \
            --no-warn-unused-cli
        costruisci cmake --build "$commit/build" --parallel --target magazzino
        cp "$commit/build/magazzino.exe" "magazzino-$commit.exe"
    done
    (
        source "$sorgenti/scripts/prefisso_wine.sh"
        # Una riga del pilota: il tempo fino al modo grezzo e quello dalla coda alla fine, in ms.
        una_misura() {
            local riga
            riga=$(timeout 300 "$wine" pilota_console.exe --misura "$1" "$2" < /dev/null | tr -d '\r') ||
                fallita "(d-f) $2 con $1 eventi: ${riga:-il pilota non dice nulla}"
            read -r avvio coda <<< "$riga"
            numero "${avvio:-}" && numero "${coda:-}" || fallita "(d-f) $2 con $1 eventi: $riga"
            echo "$riga"
        }
        local i
        for ((i = 0; i < giri_wine; i++)); do
            una_misura "$eventi" magazzino.exe >> coda-nuovo
            una_misura "$eventi" "magazzino-$vecchio_windows.exe" >> coda-vecchio
            una_misura 0 magazzino.exe >> tasto-nuovo
            una_misura 0 "magazzino-$prima_del_filtro.exe" >> tasto-prima
        done
        colonna() { awk -v c="$1" '{print $c}' "$2" | mediana; }
        echo "(d) coda della console sotto wine, $eventi eventi di focus e una x: $(tre_cifre "$(colonna 2 coda-nuovo)") ms, un evento per volta ($vecchio_windows) $(tre_cifre "$(colonna 2 coda-vecchio)") ms"
        echo "(e) dall'avvio al modo grezzo: $(tre_cifre "$(colonna 1 tasto-nuovo)") ms, prima del filtro ($prima_del_filtro) $(tre_cifre "$(colonna 1 tasto-prima)") ms"
        echo "(f) da una x alla fine: $(tre_cifre "$(colonna 2 tasto-nuovo)") ms, prima del filtro ($prima_del_filtro) $(tre_cifre "$(colonna 2 tasto-prima)") ms"
        echo "$(rapporto "$(colonna 1 tasto-nuovo)" "$(colonna 1 tasto-prima)") $(rapporto "$(colonna 2 tasto-nuovo)" "$(colonna 2 tasto-prima)")" > rapporti-windows
    )
}
coda_windows

r_e="—" r_f="—"
if [ -s rapporti-windows ]; then
    read -r r_e r_f < rapporti-windows
fi

echo
if $rapida; then
    # Un'esecuzione su ingressi piccoli non misura nulla: nessun giudizio sugli obiettivi.
    echo "| misura | rapporto | obiettivo |"
    echo "|---|---|---|"
    echo "| tempo (b) / (a) | $r_b | al più 1,2 |"
    echo "| tempo (c) / riferimento | $r_c | al più 1 |"
    echo "| picco di memoria (c) / ingresso | $r_m | al più 2,5 |"
    echo "| istruzioni (a) / riferimento | $r_i | al più 1 |"
    echo "| Windows, avvio al modo grezzo (e) / $prima_del_filtro | $r_e | al più 1,1 |"
    echo "| Windows, da una x alla fine (f) / $prima_del_filtro | $r_f | al più 1,1 |"
else
    echo "| misura | rapporto | obiettivo | raggiunto |"
    echo "|---|---|---|---|"
    echo "| tempo (b) / (a) | $r_b | al più 1,2 | $(entro "$r_b" 1.2) |"
    echo "| tempo (c) / riferimento | $r_c | al più 1 | $(entro "$r_c" 1) |"
    echo "| picco di memoria (c) / ingresso | $r_m | al più 2,5 | $(entro "$r_m" 2.5) |"
    echo "| istruzioni (a) / riferimento | $r_i | al più 1 | $(entro "$r_i" 1) |"
    if [ "$r_e" != "—" ]; then
        echo "| Windows, avvio al modo grezzo (e) / $prima_del_filtro | $r_e | al più 1,1 | $(entro "$r_e" 1.1) |"
        echo "| Windows, da una x alla fine (f) / $prima_del_filtro | $r_f | al più 1,1 | $(entro "$r_f" 1.1) |"
    fi
fi

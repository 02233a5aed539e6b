#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# L'attesa del tasto provata sui tasti veri di emulatori di terminale veri: ogni emulatore sul
# suo display Xvfb, in parallelo, con la tastiera italiana; i tasti della tabella comune
# (tests/tasti_veri/tasti.tsv) entrano come eventi X (XTEST, con xdotool), e dentro l'emulatore
# tests/tasti_veri/dentro.sh esegue un caso alla volta: prima i byte che l'emulatore manda per
# quei tasti, poi il programma con il dialogo da un file, il suo stato, il modo del terminale
# prima e dopo, e ciò che resta da leggere. Una riga per caso fallito, la tabella dei risultati in
# build-terminali/risultati.md (con --aggiorna anche in tests/tasti_veri/risultati.md), e il
# totale.
#   scripts/terminali.sh [--aggiorna]
set -euo pipefail
cd "$(dirname "$0")/.."
radice=$PWD
cartella=$radice/build-terminali
aggiorna=false
[ "${1:-}" = --aggiorna ] && aggiorna=true

cmake -S . -B build > /dev/null
cmake --build build --parallel --target magazzino > /dev/null
programma=$radice/build/magazzino

# Nome, locale, comando dell'emulatore (seguito dal comando da eseguire dentro).
emulatori=(
    "xterm|C.UTF-8|xterm -T @"
    "xterm-metaSendsEscape|C.UTF-8|xterm -xrm XTerm*metaSendsEscape:true -T @"
    "xterm-modifyOtherKeys-2|C.UTF-8|xterm -xrm XTerm*modifyOtherKeys:2 -xrm XTerm*formatOtherKeys:0 -T @"
    "xterm-LANG-C|C|xterm -T @"
    "urxvt|C.UTF-8|urxvt -title @"
    "st|C.UTF-8|st -t @"
    "mlterm|C.UTF-8|mlterm --title @"
)

rm -rf "$cartella"
mkdir -p "$cartella"
mapfile -t righe < <(grep -v '^#' tests/tasti_veri/tasti.tsv)

# Aspetta che esista un file, al più `decimi` decimi di secondo.
aspetta_file() {
    local file=$1 decimi=$2 i
    for ((i = 0; i < decimi * 5; i++)); do
        [ -e "$file" ] && return 0
        sleep 0.02
    done
    return 1
}

# Un emulatore dall'inizio alla fine; scrive `righe`, `tabella`, `esito` nella sua cartella.
un_emulatore() {
    local numero=$1 nome locale comando
    IFS='|' read -r nome locale comando <<< "${emulatori[$numero]}"
    local dove=$cartella/$nome display="" titolo=magazzino-$nome
    mkdir -p "$dove"
    printf 'viti 100 dadi 250 bulloni 40 dadi\n' > "$dove/dialogo.txt"
    mkfifo "$dove/comandi"
    local xvfb="" emulatore=""
    # shellcheck disable=SC2317
    chiudi() {
        [ -n "$emulatore" ] && kill "$emulatore" 2> /dev/null
        [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
        wait 2> /dev/null || true
    }
    trap chiudi RETURN
    # Il numero del display lo sceglie Xvfb tra quelli liberi, e lo scrive quando è pronto.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$dove/display" > "$dove/xvfb.txt" 2>&1 &
    xvfb=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$dove/display" ] && break
        sleep 0.05
    done
    display=:$(head -n 1 "$dove/display")
    for ((i = 0; i < 100; i++)); do
        DISPLAY=$display xdotool getmouselocation > /dev/null 2>&1 && break
        sleep 0.05
    done
    DISPLAY=$display setxkbmap -layout it
    # shellcheck disable=SC2086
    DISPLAY=$display LANG=$locale LC_ALL=$locale ${comando/@/$titolo} \
        -e sh "$radice/tests/tasti_veri/dentro.sh" "$dove" "$programma" > "$dove/emulatore.txt" 2>&1 &
    emulatore=$!
    if ! aspetta_file "$dove/tty" 100; then
        echo "NO   $nome: l'emulatore non parte" > "$dove/righe"
        echo "0 1" > "$dove/esito"
        return
    fi
    local finestra
    finestra=$(DISPLAY=$display timeout 10 xdotool search --sync --name "$titolo" | head -n 1)
    DISPLAY=$display xdotool windowfocus --sync "$finestra"
    local tty modo
    tty=$(cat "$dove/tty")
    modo=$(cat "$dove/modo")
    premi() { DISPLAY=$display xdotool $1; }  # gli argomenti di xdotool, divisi come nella tabella

    local passati=0 falliti=0 n=0 riga caso tipo tasti secondo dopo byte atteso motivo esito
    : > "$dove/righe"
    : > "$dove/tabella"
    for riga in "${righe[@]}"; do
        n=$((n + 1))
        IFS=$'\t' read -r caso tipo tasti secondo dopo <<< "$riga"
        # I byte che l'emulatore manda per i tasti del caso, e per il secondo tasto.
        echo "calibra $n" > "$dove/comandi"
        aspetta_file "$dove/pronto.$n" 100 && premi "$tasti"
        aspetta_file "$dove/fatto.$n" 100 || true
        [ -z "$dopo" ] || premi "$dopo"
        byte=$(cat "$dove/byte.$n" 2> /dev/null || echo "?")
        atteso=""
        if [ "$tipo" = due ]; then
            echo "calibra $n.2" > "$dove/comandi"
            aspetta_file "$dove/pronto.$n.2" 100 && premi "$secondo"
            aspetta_file "$dove/fatto.$n.2" 100 || true
            atteso=$(cat "$dove/byte.$n.2" 2> /dev/null || echo "?")
        fi
        if [ "$tipo" != solo ] && [ -z "$byte" ]; then
            printf '%s\t%s\t%s\n' "$caso" "—" "non manda nulla" >> "$dove/tabella"
            continue
        fi
        # Il programma: aspetta il tasto con il terminale grezzo, poi riceve i tasti.
        echo "prova $n" > "$dove/comandi"
        motivo=""
        if ! aspetta_file "$dove/pronto.$n" 100; then
            motivo="il caso non parte"
        else
            for ((i = 0; i < 500; i++)); do
                [ "$(stty -F "$tty" -g 2> /dev/null)" != "$modo" ] && break
                sleep 0.02
            done
            premi "$tasti"
            if [ "$tipo" = solo ]; then
                sleep 0.5
                [ ! -e "$dove/esito.$n" ] || motivo="l'attesa è finita senza un tasto"
                [ -z "$dopo" ] || premi "$dopo"
                premi "key x"
            fi
            if ! aspetta_file "$dove/esito.$n" 100; then
                motivo="il programma non finisce"
                premi "key x"
                aspetta_file "$dove/esito.$n" 50 || true
            elif [ -z "$motivo" ]; then
                mapfile -t esito < "$dove/esito.$n"
                if [ "${esito[0]}" != 0 ]; then
                    motivo="stato di uscita ${esito[0]}"
                elif [ "${esito[1]}" != "${esito[2]}" ]; then
                    motivo="il terminale non è tornato com'era"
                elif [ "${esito[3]:-}" != "$atteso" ]; then
                    motivo="resta «${esito[3]:-}», atteso «$atteso»"
                fi
            fi
        fi
        [ "$tipo" = solo ] || [ -z "$dopo" ] || premi "$dopo"
        aspetta_file "$dove/fatto.$n" 100 || true
        if [ -z "$motivo" ]; then
            passati=$((passati + 1))
            printf '%s\t%s\t%s\n' "$caso" "${byte:-nessuno}" "ok" >> "$dove/tabella"
        else
            falliti=$((falliti + 1))
            echo "NO   $nome: $caso: $motivo" >> "$dove/righe"
            printf '%s\t%s\t%s\n' "$caso" "${byte:-nessuno}" "NO: $motivo" >> "$dove/tabella"
        fi
    done
    echo "fine 0" > "$dove/comandi"
    echo "$passati $falliti" > "$dove/esito"
}

# In parallelo, quanti la macchina ha core: una macchina troppo carica allungherebbe la finestra
# di 50 ms dei tasti oltre quanto i casi prevedono.
pids=()
for ((e = 0; e < ${#emulatori[@]}; e++)); do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
        sleep 0.2
    done
    un_emulatore "$e" &
    pids+=($!)
done
# Ogni attesa del pilota ha il suo limite; questo è solo un tetto per tutto.
( sleep 900; kill "${pids[@]}" 2> /dev/null ) &
tetto=$!
wait "${pids[@]}" || true
kill "$tetto" 2> /dev/null || true

totale_p=0
totale_f=0
{
    echo "<!-- SPDX-License-Identifier: MIT -->"
    echo "<!-- Scritto da scripts/terminali.sh --aggiorna: non lo si scrive a mano. -->"
    echo "# I tasti veri sugli emulatori di terminale"
    echo
    echo "Per ogni emulatore e ogni tasto: i byte che l'emulatore manda (esadecimali) e l'esito"
    echo "dell'attesa del tasto."
} > "$cartella/risultati.md"
for ((e = 0; e < ${#emulatori[@]}; e++)); do
    nome=${emulatori[$e]%%|*}
    cat "$cartella/$nome/righe" 2> /dev/null || true
    read -r p f < "$cartella/$nome/esito" 2> /dev/null || { p=0; f=1; echo "NO   $nome: il pilota non finisce"; }
    totale_p=$((totale_p + p))
    totale_f=$((totale_f + f))
    {
        echo
        echo "## $nome"
        echo
        echo "| tasto | byte | esito |"
        echo "|---|---|---|"
        sed 's/\t/ | /g; s/^/| /; s/$/ |/' "$cartella/$nome/tabella" 2> /dev/null || true
    } >> "$cartella/risultati.md"
done
if $aggiorna; then
    cp "$cartella/risultati.md" tests/tasti_veri/risultati.md
fi
echo "terminali: $totale_p passed, $totale_f failed"
[ "$totale_f" -eq 0 ] && [ "$totale_p" -gt 0 ]

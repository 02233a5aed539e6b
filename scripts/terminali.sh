#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# L'attesa del tasto provata sui tasti veri di emulatori di terminale veri e della finestra della
# console di wine: ciascuno sul suo display Xvfb, in parallelo, con la tastiera italiana; i tasti
# della tabella comune (tests/tasti_veri/tasti.tsv) entrano come eventi X (XTEST, con xdotool).
# Dentro l'emulatore tests/tasti_veri/dentro.sh, dentro wineconsole ospite_console.exe,
# eseguono un caso alla volta: prima ciò che arriva per quei tasti senza il programma (i byte, o
# sulla console gli eventi dei tasti premuti), poi il programma con il dialogo da un file, il suo
# stato, il modo del terminale prima e dopo, e ciò che resta da leggere; infine un dialogo
# scritto sul terminale stesso. Una riga per caso fallito, la tabella dei risultati in
# build-terminali/risultati.md (con --aggiorna anche in tests/tasti_veri/risultati.md), e il
# totale.
#   scripts/terminali.sh [--aggiorna] [emulatore...]
set -euo pipefail
cd "$(dirname "$0")/.."
radice=$PWD
cartella=$radice/build-terminali
aggiorna=false
if [ "${1:-}" = --aggiorna ]; then
    aggiorna=true
    shift
fi

cmake -S . -B build > /dev/null
cmake --build build --parallel --target magazzino > /dev/null
cmake -S . -B build-windows-test --toolchain cmake/mingw-w64-x86_64.cmake -DMAGAZZINO_TEST=ON \
    --no-warn-unused-cli > /dev/null
cmake --build build-windows-test --parallel --target magazzino ospite_console > /dev/null

# Nome, locale, comando dell'emulatore (@ è il titolo della finestra).
emulatori=(
    "xterm|C.UTF-8|xterm -T @"
    "xterm-metaSendsEscape|C.UTF-8|xterm -xrm XTerm*metaSendsEscape:true -T @"
    "xterm-modifyOtherKeys-2|C.UTF-8|xterm -xrm XTerm*modifyOtherKeys:2 -xrm XTerm*formatOtherKeys:0 -T @"
    "xterm-LANG-C|C|xterm -T @"
    "urxvt|C.UTF-8|urxvt -title @"
    "st|C.UTF-8|st -t @"
    "mlterm|C.UTF-8|mlterm --title @"
    "wineconsole|C.UTF-8|wineconsole"
)

# Solo alcuni, se nominati (per provare a mano): scripts/terminali.sh xterm wineconsole
if [ "$#" -gt 0 ]; then
    scelti=()
    for e in "${emulatori[@]}"; do
        for nome in "$@"; do [ "${e%%|*}" = "$nome" ] && scelti+=("$e"); done
    done
    emulatori=("${scelti[@]}")
    aggiorna=false
fi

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
    # Non locali: servono anche a chiudi(), all'uscita del processo di questo emulatore.
    dove=$cartella/$nome display="" titolo=magazzino-$nome
    mkdir -p "$dove"
    printf 'viti 100 dadi 250 bulloni 40 dadi\n' > "$dove/dialogo.txt"
    xvfb="" emulatore="" console=false
    [ "$nome" = wineconsole ] && console=true
    # shellcheck disable=SC2317
    chiudi() {
        [ -n "$emulatore" ] && kill "$emulatore" 2> /dev/null
        if $console; then
            WINEPREFIX=$dove/wine wineserver -k 2> /dev/null || true
        fi
        [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
        wait 2> /dev/null || true
    }
    trap chiudi EXIT  # ogni emulatore è un processo a sé: anche se il pilota si interrompe
    # Il numero del display lo sceglie Xvfb tra quelli liberi, e lo scrive quando è pronto.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$dove/display" > "$dove/xvfb.txt" 2>&1 &
    xvfb=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$dove/display" ] && break
        sleep 0.05
    done
    display=:$(head -n 1 "$dove/display")
    DISPLAY=$display setxkbmap -layout it
    if $console; then
        # Un prefisso di wine tutto suo, nella cartella di questo emulatore.
        export WINEPREFIX=$dove/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        DISPLAY=$display wineboot --init > /dev/null 2>&1 || true
        titolo=ospite_console
        DISPLAY=$display wineconsole "$radice/build-windows-test/ospite_console.exe" \
            "$(winepath -w "$dove")" "$(winepath -w "$radice/build-windows-test/magazzino.exe")" \
            > "$dove/emulatore.txt" 2>&1 &
    else
        # shellcheck disable=SC2086
        DISPLAY=$display LANG=$locale LC_ALL=$locale ${comando/@/$titolo} \
            -e sh "$radice/tests/tasti_veri/dentro.sh" "$dove" "$radice/build/magazzino" \
            > "$dove/emulatore.txt" 2>&1 &
    fi
    emulatore=$!
    if ! aspetta_file "$dove/tty" 300; then
        echo "NO   $nome: l'emulatore non parte" > "$dove/righe"
        echo "0 1" > "$dove/esito"
        return
    fi
    local finestra
    finestra=$(DISPLAY=$display timeout 30 xdotool search --sync --name "$titolo" | head -n 1) || true
    if [ -z "$finestra" ]; then
        DISPLAY=$display xdotool search --name . getwindowname %@ > "$dove/finestre.txt" 2>&1 || true
        echo "NO   $nome: la finestra «$titolo» non si trova (si veda $dove/finestre.txt)" > "$dove/righe"
        echo "0 1" > "$dove/esito"
        return
    fi
    DISPLAY=$display xdotool windowfocus --sync "$finestra"
    premi() { DISPLAY=$display xdotool $1; }  # gli argomenti di xdotool, divisi come nella tabella

    local passi=0
    # Un comando al programma dentro l'emulatore; ritorna il suo numero in `passo`.
    chiedi() {
        passi=$((passi + 1))
        passo=$passi
        echo "$1" > "$dove/comando.tmp"
        mv "$dove/comando.tmp" "$dove/comando.$passo"
    }
    # Ciò che arriva per `tasti`, senza il programma, in `arrivato`.
    calibra() {
        chiedi calibra
        aspetta_file "$dove/pronto.$passo" 100 && premi "$1"
        aspetta_file "$dove/fatto.$passo" 100 || true
        arrivato=$(cat "$dove/byte.$passo" 2> /dev/null || echo "?")
    }
    # Il programma, e come finisce; in `motivo` ciò che non va.
    verifica() {
        local atteso=$1 esito
        if ! aspetta_file "$dove/esito.$passo" 100; then
            motivo="il programma non finisce"
            premi "key x"
            aspetta_file "$dove/esito.$passo" 50 || true
            return
        fi
        [ -z "$motivo" ] || return
        mapfile -t esito < "$dove/esito.$passo"
        if [ "${esito[0]}" != 0 ]; then
            motivo="stato di uscita ${esito[0]}"
        elif [ "${esito[1]}" != "${esito[2]}" ]; then
            motivo="il terminale non è tornato com'era"
        elif [ "${esito[3]:-}" != "$atteso" ]; then
            motivo="resta «${esito[3]:-}», atteso «$atteso»"
        fi
    }
    conta() {
        local caso=$1 byte=$2
        if [ -z "$motivo" ]; then
            passati=$((passati + 1))
            printf '%s\t%s\t%s\n' "$caso" "${byte:-nessuno}" "ok" >> "$dove/tabella"
        else
            falliti=$((falliti + 1))
            echo "NO   $nome: $caso: $motivo" >> "$dove/righe"
            printf '%s\t%s\t%s\n' "$caso" "${byte:-nessuno}" "NO: $motivo" >> "$dove/tabella"
        fi
    }

    local passati=0 falliti=0 riga caso tipo tasti secondo dopo byte atteso motivo passo arrivato
    : > "$dove/righe"
    : > "$dove/tabella"
    for riga in "${righe[@]}"; do
        IFS=$'\t' read -r caso tipo tasti secondo dopo <<< "$riga"
        if $console && [ "$tipo" = alt ]; then
            # Sulla console Esc è un tasto da sé: la regola dei 50 ms è dei terminali.
            printf '%s\t%s\t%s\n' "$caso" "—" "non vale per la console" >> "$dove/tabella"
            continue
        fi
        calibra "$tasti"
        byte=$arrivato
        [ -z "$dopo" ] || premi "$dopo"
        atteso=""
        if [ "$tipo" = due ]; then
            calibra "$secondo"
            atteso=$arrivato
        fi
        if [ "$tipo" != solo ] && [ -z "$byte" ]; then
            printf '%s\t%s\t%s\n' "$caso" "—" "non manda nulla" >> "$dove/tabella"
            continue
        fi
        # Il programma aspetta il tasto con il terminale grezzo, poi riceve i tasti.
        chiedi prova
        motivo=""
        if ! aspetta_file "$dove/pronto.$passo" 100; then
            motivo="il programma non arriva all'attesa"
        else
            premi "$tasti"
            if [ "$tipo" = solo ]; then
                sleep 0.5
                [ ! -e "$dove/esito.$passo" ] || motivo="l'attesa è finita senza un tasto"
                [ -z "$dopo" ] || premi "$dopo"
                premi "key x"
            fi
        fi
        verifica "$atteso"
        [ "$tipo" = solo ] || [ -z "$dopo" ] || premi "$dopo"
        aspetta_file "$dove/fatto.$passo" 100 || true
        conta "$caso" "$byte"
    done
    # Il dialogo scritto sul terminale stesso, poi il tasto.
    chiedi dialogo
    motivo=""
    if aspetta_file "$dove/avviato.$passo" 100; then
        DISPLAY=$display xdotool type --delay 20 "viti 100 dadi 250 bulloni 40 dadi"
        premi "key Return"
        if aspetta_file "$dove/pronto.$passo" 100; then
            premi "key x"
        else
            motivo="dopo il dialogo il programma non arriva all'attesa"
        fi
    else
        motivo="il programma non parte"
    fi
    verifica ""
    aspetta_file "$dove/fatto.$passo" 100 || true
    conta "dialogo scritto sul terminale, poi x" "—"
    chiedi fine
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
# Ogni attesa del pilota ha il suo limite; questo è solo un tetto per tutto, che non tiene
# aperta l'uscita dello script (chi la legge da una pipe vedrebbe la fine solo dopo).
(
    for ((i = 0; i < 1500; i++)); do
        [ -e "$cartella/finito" ] && exit 0
        sleep 1
    done
    kill "${pids[@]}"
) > /dev/null 2>&1 &
for pid in "${pids[@]}"; do
    wait "$pid" 2> /dev/null || true  # uno già raccolto dal conto dei lavori non è più figlio
done
: > "$cartella/finito"

totale_p=0
totale_f=0
{
    echo "<!-- SPDX-License-Identifier: MIT -->"
    echo "<!-- Scritto da scripts/terminali.sh --aggiorna: non lo si scrive a mano. -->"
    echo "# I tasti veri sugli emulatori di terminale e sulla console di wine"
    echo
    echo "Per ogni emulatore e ogni tasto: i byte che l'emulatore manda (esadecimali; sulla"
    echo "console di wine gli eventi dei tasti premuti, codice del tasto/carattere) e l'esito"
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

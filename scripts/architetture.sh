#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ogni architettura di rilascio di Debian che i compilatori incrociati di Debian e qemu-user-static
# coprono: il programma e i programmi dei test compilati statici per ciascuna (gli avvisi di CI
# come errori), poi eseguiti sotto qemu-user: il dialogo, che deve dare gli stessi byte del
# programma di questa macchina, i test unitari, quelli dello pseudo-terminale, del job control e
# delle shell vere. I casi che qemu-user non sa fare (segnali che non recapita, trovati da
# tests/sonda_segnali; prctl che non ha) si saltano solo sotto emulazione, per nome e con il
# motivo. Una riga per bersaglio, poi il totale.
#   scripts/architetture.sh [bersaglio...]      (senza: tutti)
# Servono i pacchetti g++-<tripletta>, qemu-user-static e binfmt-support, e root per montare
# binfmt_misc se non c'è: i programmi dei test lanciano il programma del bersaglio come processo.
set -euo pipefail
cd "$(dirname "$0")/.."
radice=$PWD
cartella=$radice/build-architetture

# Architettura Debian, tripletta GNU, nome di qemu.
bersagli=(
    "arm64 aarch64-linux-gnu aarch64"
    "armhf arm-linux-gnueabihf arm"
    "i386 i686-linux-gnu i386"
    "ppc64el powerpc64le-linux-gnu ppc64le"
    "s390x s390x-linux-gnu s390x"
    "riscv64 riscv64-linux-gnu riscv64"
    "armel arm-linux-gnueabi arm"
    "mipsel mipsel-linux-gnu mipsel"
    "mips64el mips64el-linux-gnuabi64 mips64el"
)
if [ "$#" -gt 0 ]; then
    scelti=()
    for b in "${bersagli[@]}"; do
        for nome in "$@"; do [ "${b%% *}" = "$nome" ] && scelti+=("$b"); done
    done
    bersagli=("${scelti[@]}")
fi

# Un programma del bersaglio lanciato da un altro (fork ed exec) arriva a qemu solo attraverso
# binfmt_misc del kernel.
# Alla fine la macchina torna com'era: montato qui, lo si smonta; abilitato qui, lo si disabilita.
montato=false
abilitati=()
rimetti_binfmt() {
    local q
    for q in "${abilitati[@]}"; do
        update-binfmts --disable "qemu-$q" > /dev/null 2>&1 || true
    done
    if $montato && ! umount /proc/sys/fs/binfmt_misc; then
        echo "architetture: binfmt_misc, montato da questo script, resta montato" >&2
    fi
}
trap rimetti_binfmt EXIT
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    [ "$(id -u)" = 0 ] || { echo "architetture: binfmt_misc non è montato, e solo root lo monta" >&2; exit 1; }
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    montato=true
fi
# i386 su x86_64 non ha bisogno di qemu: il kernel esegue da sé i programmi a 32 bit.
sul_posto() { [ "$1" = i386 ] && [ "$(uname -m)" = x86_64 ]; }
export -f sul_posto
for b in "${bersagli[@]}"; do
    read -r _ _ qemu <<< "$b"
    sul_posto "$qemu" && continue
    if ! grep -qx enabled "/proc/sys/fs/binfmt_misc/qemu-$qemu" 2> /dev/null; then
        [ "$(id -u)" = 0 ] || { echo "architetture: binfmt_misc non esegue qemu-$qemu, e solo root lo abilita" >&2; exit 1; }
        update-binfmts --enable "qemu-$qemu" > /dev/null 2>&1 || update-binfmts --import "qemu-$qemu" > /dev/null 2>&1 || true
        $montato || abilitati+=("$qemu")
    fi
    grep -qx enabled "/proc/sys/fs/binfmt_misc/qemu-$qemu" 2> /dev/null ||
        { echo "architetture: binfmt_misc non sa eseguire qemu-$qemu" >&2; exit 1; }
done

# Il programma di questa macchina, per il confronto del dialogo.
cmake -S . -B build > /dev/null
cmake --build build --parallel --target magazzino > /dev/null
nativo=$radice/build/magazzino

# Ingressi del dialogo, uno per file, compresi i limiti dei 32 bit.
ingressi=$cartella/ingressi
rm -rf "$ingressi"
mkdir -p "$ingressi"
printf 'viti 100 dadi 250 bulloni 40 dadi\n' > "$ingressi/consueto"
printf 'a 2147483647 b -2147483648 c 0 b\n' > "$ingressi/limiti"
printf 'a 2147483648 b 1 c 2 a\n' > "$ingressi/oltre-il-massimo"
printf 'a -2147483649 b 1 c 2 a\n' > "$ingressi/sotto-il-minimo"
printf 'vite M4 100 dadi 250 bulloni 40 dadi\n' > "$ingressi/nome-di-due-parole"
printf 'viti 12abc dadi 250 bulloni 40\n' > "$ingressi/numero-e-lettere"
printf 'viti 100 dadi' > "$ingressi/finito-presto"
: > "$ingressi/vuoto"

# Un bersaglio dall'inizio alla fine; scrive nella sua cartella `riga` ed `esito`.
un_bersaglio() {
    local deb=$1 tripletta=$2 qemu=qemu-$3-static esegui=qemu-$3-static motivi="" instabili=""
    if sul_posto "$3"; then
        qemu="" esegui=env  # eseguiti dal kernel, come su una macchina a 32 bit
    fi
    local dove=$cartella/$deb inizio=$SECONDS passati=0 falliti=0 saltati=0 nomi_saltati=""
    mkdir -p "$dove"
    if ! cmake -S "$radice" -B "$dove/build" --toolchain "$radice/cmake/linux-incrociato.cmake" \
            -DMAGAZZINO_TRIPLETTA="$tripletta" -DMAGAZZINO_QEMU="$qemu" -DMAGAZZINO_TEST=ON \
            -DMAGAZZINO_WERROR=ON -DMAGAZZINO_GTEST_SORGENTI=/usr/src/googletest \
            > "$dove/costruzione.txt" 2>&1 ||
        ! cmake --build "$dove/build" --parallel 2 >> "$dove/costruzione.txt" 2>&1; then
        grep -E 'error|Error' -A3 "$dove/costruzione.txt" | head -n 30
        echo "$deb: la costruzione fallisce" > "$dove/riga"
        echo "0 1" > "$dove/esito"
        return
    fi
    # Il dialogo senza terminale: stessi byte e stesso stato del programma di questa macchina.
    local ingresso nome atteso ottenuto
    for ingresso in "$ingressi"/*; do
        nome=$(basename "$ingresso")
        atteso=$(setsid -w "$nativo" < "$ingresso" | od -An -c; echo "stato ${PIPESTATUS[0]}")
        ottenuto=$(setsid -w "$esegui" "$dove/build/magazzino" < "$ingresso" | od -An -c; echo "stato ${PIPESTATUS[0]}")
        if [ "$atteso" = "$ottenuto" ]; then
            passati=$((passati + 1))
        else
            falliti=$((falliti + 1))
            echo "NO   $deb: il dialogo «$nome» non dà gli stessi byte"
        fi
    done
    local persi registro p f s
    persi=$("$esegui" "$dove/build/tests/sonda_segnali")
    for prova in test_magazzino test_terminale test_lavori test_shell_vere; do
        registro=$dove/$prova.txt
        MAGAZZINO_EMULATORE=$qemu MAGAZZINO_SEGNALI_PERSI=$persi \
            timeout 900 "$esegui" "$dove/build/tests/$prova" > "$registro" 2>&1 || true
        p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$registro")
        f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:$/\1/p' "$registro")
        s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:$/\1/p' "$registro")
        if [ -z "$p" ] && [ -z "$f" ]; then
            f=1  # finito senza il riepilogo
            tail -n 20 "$registro"
        fi
        # Sotto emulazione un caso fallito si riprova una volta, e se passa lo si dice per nome:
        # qemu-user a volte non fa ciò che il kernel fa sempre (qui mai un caso che fallisce
        # sul sistema vero passa per questa via: i386 non la prende).
        local nomi ripreso falliti_in=$registro  # i casi falliti li dice l'ultimo tentativo
        nomi=$(sed -n 's/^\[  FAILED  \] \([A-Za-z][^ ,]*\)\(, where .*\)\?$/\1/p' "$registro" | sort -u)
        if [ -n "$qemu" ] && [ -n "$nomi" ] && [ -n "$p" ]; then
            ripreso=$dove/$prova.di-nuovo.txt
            MAGAZZINO_EMULATORE=$qemu MAGAZZINO_SEGNALI_PERSI=$persi \
                timeout 900 "$esegui" "$dove/build/tests/$prova" --gtest_filter="$(paste -sd: <<< "$nomi")" \
                > "$ripreso" 2>&1 || true
            # Solo un secondo tentativo arrivato al riepilogo conta, caso per caso.
            if grep -q '^\[  PASSED  \]' "$ripreso"; then
                local ancora ripresi
                ancora=$(sed -n 's/^\[  FAILED  \] \([A-Za-z][^ ,]*\)\(, where .*\)\?$/\1/p' "$ripreso" | sort -u)
                ripresi=$(comm -23 <(echo "$nomi") <(echo "$ancora") | grep . || true)
                if [ -n "$ripresi" ]; then
                    p=$((p + $(wc -l <<< "$ripresi")))
                    f=$((f - $(wc -l <<< "$ripresi")))
                    instabili+=$(tr '\n' ' ' <<< "$ripresi" | sed 's/^/ /; s/ $//')
                fi
                falliti_in=$ripreso
            fi
        fi
        passati=$((passati + ${p:-0}))
        falliti=$((falliti + ${f:-0}))
        saltati=$((saltati + ${s:-0}))
        grep -E '^\[  FAILED  \] [^0-9]' "$falliti_in" | sed "s/^\[  FAILED  \] /NO   $deb: /; s/ ([0-9]* ms)$//" | sort -u || true
        # Nel riepilogo, senza la durata: una volta per caso, e il motivo che il caso dà.
        nomi_saltati+=$(sed -n 's/^\[  SKIPPED \] \([A-Za-z][^ ]*\)$/ \1/p' "$registro" | sort -u | tr -d '\n')
        motivi+=$(grep -A1 ': Skipped$' "$registro" | grep -v -e ': Skipped$' -e '^--$' | sort -u | sed 's/^/ /; s/$/;/' | tr -d '\n' || true)
    done
    local riga="$deb: $passati passed, $falliti failed, $saltati skipped in $((SECONDS - inizio)) s"
    if [ -n "$qemu" ]; then riga+=", sotto $qemu"; else riga+=", eseguito dal kernel"; fi
    [ -z "$persi" ] || riga+="; qemu non recapita i segnali $persi"
    [ -z "$nomi_saltati" ] || riga+="; saltati:$nomi_saltati; perché:$motivi"
    [ -z "$instabili" ] || riga+="; passati solo al secondo tentativo sotto $qemu:$instabili"
    echo "$riga" > "$dove/riga"
    echo "$passati $falliti" > "$dove/esito"
}

# I bersagli in parallelo, quanti la macchina ha core: i test hanno finestre di 50 ms, che una
# macchina troppo carica allungherebbe.
export -f un_bersaglio
export cartella radice nativo ingressi
printf '%s\n' "${bersagli[@]}" | xargs -P "$(nproc)" -I{} bash -c 'un_bersaglio {}'

totale_p=0
totale_f=0
for b in "${bersagli[@]}"; do
    deb=${b%% *}
    cat "$cartella/$deb/riga"
    read -r p f < "$cartella/$deb/esito"
    totale_p=$((totale_p + p))
    totale_f=$((totale_f + f))
done
echo "architetture: $totale_p passed, $totale_f failed"
[ "$totale_f" -eq 0 ] && [ "$totale_p" -gt 0 ]

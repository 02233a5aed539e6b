#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# L'attesa del tasto provata sui tasti veri di emulatori di terminale veri, della console di
# Linux e della finestra della console di wine, tutti con la tastiera italiana e i tasti della
# tabella comune (tests/tasti_veri/tasti.tsv):
# - gli emulatori e wineconsole ciascuno sul suo display Xvfb, con i tasti come eventi X (XTEST,
#   con xdotool);
# - la console di Linux in una macchina virtuale (qemu-system-x86_64, il kernel di Debian, un
#   initramfs con busybox), due volte: in UTF-8 e a 8 bit; i tasti entrano dalla tastiera
#   emulata (QMP, input-send-event), gli esiti tornano da una porta seriale.
# Tutti in parallelo. Dentro l'emulatore o sulla console tests/tasti_veri/dentro.sh, dentro
# wineconsole ospite_console.exe, eseguono un caso alla volta: prima ciò che arriva per quei tasti
# senza il programma (i byte, o sulla console di wine gli eventi dei tasti premuti), poi il
# programma con il dialogo da un file, il suo stato, il modo del terminale prima e dopo, e ciò che
# resta da leggere; infine un dialogo scritto sul terminale stesso. Una riga per caso fallito, la
# tabella dei risultati in build-terminali/risultati.md (con --aggiorna anche in
# tests/tasti_veri/risultati.md), e il totale.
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

# Nome, locale, comando dell'emulatore (@ è il titolo della finestra); per la console di Linux,
# vt.default_utf8 al posto del locale. Le macchine virtuali per prime: sono le più lunghe.
emulatori=(
    "console-linux-utf8|1|vm"
    "console-linux-8bit|0|vm"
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
dialogo="viti 100 dadi 250 bulloni 40 dadi"  # le righe del programma, da un file o dai tasti

# Per la console di Linux: il kernel di Debian (dal pacchetto, scaricato una volta e aperto, non
# installato), busybox, il programma statico e le due tastiere italiane di console-data, con
# AltGr+e che dà U+20AC come con console-setup: in UTF-8 i tre byte dell'euro, a 8 bit il byte
# a4, l'euro in latin-9.
immagine=$radice/build-console-linux
prepara_vm() {
    mkdir -p "$immagine"/radice/{bin,dev,proc,sys,tmp}
    cmake -S . -B "$immagine/programma" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static \
        > /dev/null
    cmake --build "$immagine/programma" --parallel --target magazzino > /dev/null
    local kernel
    kernel=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
    if [ -z "$kernel" ]; then
        echo "terminali: apt non conosce linux-image-amd64 (manca apt-get update?)" >&2
        exit 1
    fi
    if [ ! -e "$immagine/$kernel.vmlinuz" ]; then
        rm -f "$immagine"/*.vmlinuz "$immagine"/linux-image-*.deb
        # Come root, nella cartella di root: l'utente _apt con cui apt scarica lì non scrive.
        (cd "$immagine" && apt-get download -q -o APT::Sandbox::User=root "$kernel") ||
            { echo "terminali: $kernel non si scarica" >&2; exit 1; }
        dpkg-deb --fsys-tarfile "$immagine"/linux-image-*.deb |
            tar -xO --wildcards './boot/vmlinuz-*' > "$immagine/$kernel.vmlinuz"
        rm -f "$immagine"/linux-image-*.deb
    fi
    ln -sf "$kernel.vmlinuz" "$immagine/vmlinuz"
    cp /bin/busybox "$immagine/radice/bin/"
    cp "$immagine/programma/magazzino" "$immagine/radice/magazzino"
    cp tests/tasti_veri/avvio_vm.sh "$immagine/radice/init"
    cp tests/tasti_veri/dentro.sh tests/tasti_veri/ponte_vm.sh "$immagine/radice/"
    chmod +x "$immagine/radice/init"
    echo "$dialogo" > "$immagine/radice/dialogo.txt"
    { zcat /usr/share/keymaps/i386/qwerty/it.kmap.gz; echo 'altgr keycode 18 = U+20AC'; } \
        > "$immagine/it.kmap"
    local utf8 opzione
    for utf8 in 1 0; do
        opzione=""
        [ "$utf8" = 1 ] && opzione=-u
        # shellcheck disable=SC2086
        loadkeys -b $opzione "$immagine/it.kmap" > "$immagine/radice/tastiera.bmap"
        (cd "$immagine/radice" && find . | sort | cpio -o -H newc --quiet | gzip -1) \
            > "$immagine/initrd-$utf8.gz"
    done
}
for e in "${emulatori[@]}"; do
    if [ "${e##*|}" = vm ]; then
        prepara_vm
        break
    fi
done

# Il qcode di QEMU di un tasto di xdotool, sulla tastiera italiana della console: i modificatori
# prima, uniti da «+».
qcode() {
    case $1 in
        [a-z0-9]) echo "$1" ;;
        egrave) echo bracket_left ;;
        EuroSign) echo alt_r+e ;;
        backslash) echo grave_accent ;;
        Return) echo ret ;;
        Escape) echo esc ;;
        space) echo spc ;;
        BackSpace | Tab | Up | Down | Left | Right | Home | End | Insert | Delete | Num_Lock | \
            Caps_Lock | Scroll_Lock) echo "${1,,}" ;;
        F[0-9] | F1[0-2]) echo "f${1#F}" ;;
        Prior) echo pgup ;;
        Next) echo pgdn ;;
        KP_[0-9]) echo "kp_${1#KP_}" ;;
        KP_Add) echo kp_add ;;
        KP_Enter) echo kp_enter ;;
        KP_Home) echo kp_7 ;;
        KP_Up) echo kp_8 ;;
        KP_Begin) echo kp_5 ;;
        ctrl | Control_L) echo ctrl ;;
        alt | Alt_L) echo alt ;;
        shift | Shift_L) echo shift ;;
        ISO_Level3_Shift) echo alt_r ;;
        Super_L) echo meta_l ;;
        *) echo "qcode: tasto sconosciuto $1" >&2; return 1 ;;
    esac
}

# Aspetta che esista un file, al più `decimi` decimi di secondo.
aspetta_file() {
    local file=$1 decimi=$2 i
    for ((i = 0; i < decimi * 5; i++)); do
        [ -e "$file" ] && return 0
        sleep 0.02
    done
    return 1
}

# Xvfb, la tastiera italiana, l'emulatore o wineconsole con il suo ospite, la sua finestra a
# fuoco, e `premi` per i suoi tasti; usa le variabili di un_emulatore. Se qualcosa non parte, lo
# scrive come caso fallito e ritorna 1.
avvia_x() {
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
    # Una casa e una cartella temporanea tutte sue: ciò che l'emulatore vi lascia (mlterm
    # ~/.mlterm/challenge, il lock del wineserver) sparisce con la cartella di questo emulatore.
    mkdir -p "$dove/casa" "$dove/tmp"
    export HOME=$dove/casa TMPDIR=$dove/tmp
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
    if $console; then
        # Un prefisso di wine tutto suo, nella cartella di questo emulatore; winemenubuilder, che
        # scriverebbe menu e associazioni di file nella casa, spento.
        export WINEPREFIX=$dove/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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
        return 1
    fi
    local finestra
    finestra=$(DISPLAY=$display timeout 30 xdotool search --sync --name "$titolo" | head -n 1) || true
    if [ -z "$finestra" ]; then
        DISPLAY=$display xdotool search --name . getwindowname %@ > "$dove/finestre.txt" 2>&1 || true
        echo "NO   $nome: la finestra «$titolo» non si trova (si veda $dove/finestre.txt)" > "$dove/righe"
        echo "0 1" > "$dove/esito"
        return 1
    fi
    DISPLAY=$display xdotool windowfocus --sync "$finestra"
    # shellcheck disable=SC2086  # gli argomenti di xdotool, divisi come nella tabella
    premi() { DISPLAY=$display xdotool $1; }
}

# La macchina virtuale della console di Linux, i due versi del ponte sulla sua seriale, la
# connessione QMP e `premi` per i tasti; usa le variabili di un_emulatore. KVM se c'è e il kernel
# vi parte (su KVM paravirtualizzati un kernel qualunque si ferma all'avvio), se no emulazione:
# lì il kernel arriva a dentro.sh in pochi secondi. Se non parte, lo scrive come caso fallito e
# ritorna 1.
avvia_vm() {
    local acceleratore decimi i
    for acceleratore in kvm tcg; do
        decimi=600
        if [ "$acceleratore" = kvm ]; then
            [ -w /dev/kvm ] || continue
            decimi=150
        fi
        rm -f "$dove"/seriale.* "$dove/qmp" "$dove/tty"
        mkfifo "$dove/seriale.in" "$dove/seriale.out"
        qemu-system-x86_64 -accel "$acceleratore" -m 256 -no-reboot -display none -vga std \
            -kernel "$immagine/vmlinuz" -initrd "$immagine/initrd-$locale.gz" \
            -append "console=ttyS0 vt.default_utf8=$locale panic=-1" \
            -serial "file:$dove/kernel-$acceleratore.txt" \
            -chardev "pipe,id=ponte,path=$dove/seriale" -serial chardev:ponte \
            -qmp "unix:$dove/qmp,server=on,wait=off" > "$dove/emulatore.txt" 2>&1 &
        emulatore=$!
        ricevi < "$dove/seriale.out" &
        ricevitore=$!
        # Su KVM un kernel che parte scrive sulla prima seriale in un istante; quello che vi si
        # ferma non scrive nulla: 5 s bastano a saperlo.
        i=0
        while [ "$acceleratore" = kvm ] && [ ! -s "$dove/kernel-kvm.txt" ] && [ "$i" -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        [ -s "$dove/kernel-$acceleratore.txt" ] || [ "$acceleratore" = tcg ] &&
            aspetta_file "$dove/tty" "$decimi" && break
        kill "$emulatore" "$ricevitore" 2> /dev/null
        wait "$emulatore" "$ricevitore" 2> /dev/null
        emulatore="" ricevitore=""
    done
    if [ -z "$emulatore" ]; then
        echo "NO   $nome: la macchina virtuale non arriva alla console" > "$dove/righe"
        echo "0 1" > "$dove/esito"
        return 1
    fi
    echo "$acceleratore" > "$dove/acceleratore"
    invia > "$dove/seriale.in" &
    inviatore=$!
    # Una connessione sola per tutti i tasti: i comandi arrivano in ordine, le risposte nel file.
    mkfifo "$dove/qmp.in"
    exec 9<> "$dove/qmp.in"
    socat - "UNIX-CONNECT:$dove/qmp" <&9 > "$dove/qmp.txt" 2>&1 &
    qmp=$!
    echo '{"execute":"qmp_capabilities"}' >&9
    premi() { premi_qemu "$1"; }
}

# Dalla seriale: i file d'esito di dentro.sh, come li manda ponte_vm.sh, nella cartella.
ricevi() {
    local riga nome=""
    while IFS= read -r riga; do
        case $riga in
            "file "*)
                nome=${riga#file }
                : > "$dove/$nome.tmp"
                ;;
            "|"*) printf '%s\n' "${riga#|}" >> "$dove/$nome.tmp" ;;
            fine) mv "$dove/$nome.tmp" "$dove/$nome" ;;
        esac
    done
}

# Alla seriale: ogni comando.N del pilota, nell'ordine, come riga.
invia() {
    local n=1 testo
    while aspetta_file "$dove/comando.$n" 600; do
        testo=$(cat "$dove/comando.$n")
        printf 'comando %d %s\n' "$n" "$testo"
        [ "$testo" = fine ] && return
        n=$((n + 1))
    done
}

# Gli argomenti di xdotool della tabella (key, keydown, keyup, --delay, sleep) come eventi della
# tastiera emulata: ogni tasto premuto e lasciato, i modificatori intorno; tra un tasto e l'altro
# 12 ms come xdotool, o nello stesso comando con --delay 0.
premi_qemu() {
    local parole azione=key ritardo=0.012 eventi="" parola tasto codici parte c i j
    read -r -a parole <<< "$1"
    evento() { eventi+="${eventi:+,}{\"type\":\"key\",\"data\":{\"down\":$1,\"key\":{\"type\":\"qcode\",\"data\":\"$2\"}}}"; }
    manda() {
        [ -n "$eventi" ] || return 0
        printf '{"execute":"input-send-event","arguments":{"events":[%s]}}\n' "$eventi" >&9
        eventi=""
    }
    for ((i = 0; i < ${#parole[@]}; i++)); do
        parola=${parole[i]}
        case $parola in
            key | keydown | keyup)
                manda
                azione=$parola ritardo=0.012
                ;;
            --delay)
                i=$((i + 1))
                ritardo=$(awk -v ms="${parole[i]}" 'BEGIN { print ms / 1000 }')
                ;;
            sleep)
                manda
                i=$((i + 1))
                sleep "${parole[i]}"
                ;;
            *)
                codici=()
                IFS=+ read -r -a tasto <<< "$parola"
                for c in "${tasto[@]}"; do
                    IFS=+ read -r -a parte <<< "$(qcode "$c")"  # € è AltGr+e: due qcode
                    codici+=("${parte[@]}")
                done
                if [ "$azione" != keyup ]; then
                    for c in "${codici[@]}"; do evento true "$c"; done
                fi
                if [ "$azione" != keydown ]; then
                    for ((j = ${#codici[@]} - 1; j >= 0; j--)); do evento false "${codici[j]}"; done
                fi
                if [ "$ritardo" != 0 ]; then
                    manda
                    sleep "$ritardo"
                fi
                ;;
        esac
    done
    manda
}

# Un emulatore dall'inizio alla fine; scrive `righe`, `tabella`, `esito` nella sua cartella.
un_emulatore() {
    local numero=$1 nome locale comando
    IFS='|' read -r nome locale comando <<< "${emulatori[$numero]}"
    # Non locali: servono anche a chiudi(), all'uscita del processo di questo emulatore.
    dove=$cartella/$nome display="" titolo=magazzino-$nome
    mkdir -p "$dove"
    echo "$dialogo" > "$dove/dialogo.txt"
    xvfb="" emulatore="" console=false
    [ "$nome" = wineconsole ] && console=true
    vm=false qmp="" ricevitore="" inviatore=""
    [ "$comando" = vm ] && vm=true
    # shellcheck disable=SC2317
    chiudi() {
        local pid
        for pid in "$emulatore" "$qmp" "$ricevitore" "$inviatore"; do
            [ -n "$pid" ] && kill "$pid" 2> /dev/null
        done
        if $console; then
            WINEPREFIX=$dove/wine wineserver -k 2> /dev/null || true
            WINEPREFIX=$dove/wine wineserver -w 2> /dev/null || true
        fi
        [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
        wait 2> /dev/null || true
    }
    trap chiudi EXIT  # ogni emulatore è un processo a sé: anche se il pilota si interrompe
    if $vm; then
        avvia_vm || return 0
    else
        avvia_x || return 0
    fi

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
            mapfile -t esito < "$dove/esito.$passo" 2> /dev/null || esito=()
            letti=${esito[4]:-?}
            return
        fi
        [ -z "$motivo" ] || return 0
        mapfile -t esito < "$dove/esito.$passo"
        letti=${esito[4]:-?}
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
            printf '%s\t%s\t%s\n' "$caso" "${byte:-nessuno}" "${nota:-ok}" >> "$dove/tabella"
            [ -z "$nota" ] || echo "     $nome: $caso: $nota" >> "$dove/righe"
        else
            falliti=$((falliti + 1))
            echo "NO   $nome: $caso: $motivo" >> "$dove/righe"
            printf '%s\t%s\t%s\n' "$caso" "${byte:-nessuno}" "NO: $motivo" >> "$dove/tabella"
        fi
    }

    # Il programma aspetta il tasto con il terminale grezzo, poi riceve i tasti; in `motivo` ciò
    # che non va.
    prova_il_caso() {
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
        di_chi
    }
    # Di chi è un tasto che manca, da ciò che il programma ha letto dal terminale (dove c'è strace):
    # se ha letto esattamente il suo tasto, i byte attesi dopo non sono arrivati al terminale in
    # tempo (X li ha persi o consegnati tardi), e `perso` lo dice; se ha letto altro, è colpa sua,
    # e il motivo lo mostra.
    di_chi() {
        perso=""
        [ -n "$motivo" ] && [ "$letti" != "?" ] && [ "$tipo" != solo ] || return 0
        local propri=$byte
        [ -z "$atteso" ] || propri=${byte% "$atteso"}
        if [[ $motivo == "resta «"* ]] && [ "$letti" = "$propri" ]; then
            perso="il terminale non ha avuto in tempo «${atteso}»: $motivo"
        elif [ "$motivo" = "il programma non finisce" ] && [[ $letti != "${propri%% *}"* ]]; then
            perso="il terminale non ha avuto il tasto: il programma ha letto solo «$letti» (la x che lo chiude)"
        else
            motivo="$motivo; il programma ha letto «$letti»"
        fi
    }

    local passati=0 falliti=0 riga caso tipo tasti secondo dopo byte atteso motivo passo arrivato
    local nota="" letti="?" perso=""
    : > "$dove/righe"
    : > "$dove/tabella"
    for riga in "${righe[@]}"; do
        IFS=$'\t' read -r caso tipo tasti secondo dopo <<< "$riga"
        if $console && [ "$tipo" = alt ]; then
            # Sulla console Esc è un tasto da sé: la regola dei 50 ms è dei terminali.
            printf '%s\t%s\t%s\n' "$caso" "—" "non vale per la console" >> "$dove/tabella"
            continue
        fi
        if [ "$tipo" = codice ]; then
            if ! $vm; then
                # Alt e le cifre del tastierino: negli emulatori sono tasti Alt, non un carattere.
                printf '%s\t%s\t%s\n' "$caso" "—" "non compone codici Alt" >> "$dove/tabella"
                continue
            fi
            tipo=tasto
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
        nota=""
        prova_il_caso
        if [ -n "$motivo" ] && $console; then
            # Nella console di wine un evento X a volte si perde prima di arrivare alla console
            # (lo si è visto per è, AltGr+è, la z dopo è, un caso ogni qualche giro, mai lo stesso;
            # il pilota della console, che scrive gli eventi nella console, non lo vede mai): il
            # caso si ripete una volta, e se passa lo si dice.
            nota="ok al secondo tentativo (il primo: $motivo)"
            prova_il_caso
        fi
        # Un tasto che X non ha consegnato si preme di nuovo, al più due volte, e lo si dice; uno
        # che il programma ha preso o lasciato male fa fallire il caso subito.
        local tentativo=1
        while [ -n "$perso" ] && [ "$tentativo" -lt 3 ]; do
            tentativo=$((tentativo + 1))
            nota="ok al tentativo $tentativo (prima: $perso)"
            prova_il_caso
        done
        [ -z "$perso" ] || motivo="$perso (in $tentativo tentativi)"
        conta "$caso" "$byte"
    done
    # Il dialogo scritto sul terminale stesso, poi il tasto.
    chiedi dialogo
    motivo="" nota=""
    if aspetta_file "$dove/avviato.$passo" 100; then
        if $vm; then
            premi "key --delay 20 $(sed 's/./& /g; s/   / space /g' <<< "$dialogo")"
        else
            DISPLAY=$display xdotool type --delay 20 "$dialogo"
        fi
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
# Interrotto (Ctrl+C, kill), ferma ogni emulatore, che chiude il suo display o la sua macchina
# virtuale: i comandi in background di uno script ignorano SIGINT, SIGTERM no.
guardia=""
# Xvfb lascia la cartella dei suoi socket, /tmp/.X11-unix: se non c'era, alla fine la si toglie
# (rmdir solo se vuota: un altro server X può averla presa nel frattempo).
[ -d /tmp/.X11-unix ] && x11_di_prima=true || x11_di_prima=false
togli_x11() { $x11_di_prima || rmdir /tmp/.X11-unix 2> /dev/null || true; }
trap 'kill "${pids[@]}" $guardia 2> /dev/null; wait; togli_x11; exit 130' INT TERM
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
guardia=$!
for pid in "${pids[@]}"; do
    wait "$pid" 2> /dev/null || true  # uno già raccolto dal conto dei lavori non è più figlio
done
: > "$cartella/finito"
togli_x11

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

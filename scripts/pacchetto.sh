#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Il pacchetto Debian come lo fa Debian: dpkg-buildpackage su una copia pulita dell'ultimo commit,
# due volte, con gli stessi byte; lintian senza nulla da dire; poi installato con apt-get,
# provato, anche con i suoi test per il pacchetto installato (autopkgtest, debian/tests), e
# rimosso senza lasciare nulla. Un magazzino già installato non viene toccato.
# Da eseguire come root.
set -euo pipefail
cd "$(dirname "$0")/.."

errore() { echo "pacchetto: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || errore "va eseguito come root: installa e toglie il pacchetto con apt-get"
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q -y "$@"; }

stato=$(dpkg-query -W -f='${db:Status-Status}' magazzino 2>/dev/null || true)
if [ -n "$stato" ] && [ "$stato" != not-installed ]; then
    errore "magazzino è già installato ($stato): lo si tolga prima, questo script non lo tocca"
fi

# La pagina di manuale: né groff né mandoc hanno nulla da dire.
avvisi=$(groff -man -ww -z man/magazzino.1 2>&1; mandoc -Tlint man/magazzino.1 2>&1 || true)
[ -z "$avvisi" ] || errore "la pagina di manuale ha avvisi: $avvisi"

cartella=$(mktemp -d)
installato=false
pulisci() {
    if $installato; then apt_get purge magazzino > /dev/null 2>&1 || true; fi
    rm -rf "$cartella"
}
trap pulisci EXIT

# La data dei file nel pacchetto è quella dell'ultimo commit, o da un archivio dei sorgenti quella
# dell'ultima voce di debian/changelog: due costruzioni, stessi byte.
source scripts/file_del_progetto.sh
if da_un_clone; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    # Ciò che è nel commit, con le modifiche già aggiunte all'indice o ai file tracciati, se ci sono.
    albero=$(git stash create)
    albero=${albero:-HEAD}
    copia_dei_sorgenti() { git archive --format=tar --prefix=magazzino/ "$albero"; }
else
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
    copia_dei_sorgenti() {
        file_del_progetto | tar -c --transform 's|^|magazzino/|' --mtime="@$SOURCE_DATE_EPOCH" -T -
    }
fi
export SOURCE_DATE_EPOCH
costruisci() {
    local dove=$cartella/$1 opzioni=$2
    mkdir -p "$dove"
    copia_dei_sorgenti | tar -x -C "$dove"
    if ! (cd "$dove/magazzino" && DEB_BUILD_OPTIONS=$opzioni dpkg-buildpackage -b -us -uc) \
        > "$dove/costruzione.txt" 2>&1; then
        tail -n 40 "$dove/costruzione.txt" >&2
        errore "dpkg-buildpackage non riesce"
    fi
}
# La prima con i test del pacchetto, la seconda senza e in un'altra cartella: né l'una né
# l'altra cosa deve cambiare un byte.
costruisci uno ""
costruisci due nocheck

versione=$(dpkg-parsechangelog -S Version)
[ "$versione" = "$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)" ] ||
    errore "la versione di debian/changelog ($versione) non è quella del progetto"
nome_deb=magazzino_${versione}_$(dpkg-architecture -q DEB_HOST_ARCH).deb
deb=$cartella/uno/$nome_deb
cmp -s "$deb" "$cartella/due/$nome_deb" ||
    errore "due costruzioni dello stesso commit danno pacchetti diversi"

# lintian avverte che gira come root (qui lo si è per apt-get): non riguarda il pacchetto. I suoi
# file temporanei vanno nella cartella di questo script, che sparisce alla fine.
mkdir "$cartella/tmp"
# Leggibili da tutti: apt, che autopkgtest usa, legge i pacchetti come utente _apt.
chmod a+rx "$cartella" "$cartella/tmp"
export TMPDIR=$cartella/tmp
rapporto=$(lintian --pedantic --display-info "$deb" 2>&1 |
    grep -vx 'running with root privileges is not recommended!' || true)
[ -z "$rapporto" ] || errore "lintian ha da dire:"$'\n'"$rapporto"

contenuto=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/magazzino ./usr/share/man/man1/magazzino.1.gz \
    ./usr/share/doc/magazzino/copyright ./usr/share/doc/magazzino/changelog.gz; do
    grep -qx "$file" <<< "$contenuto" || errore "il pacchetto non contiene $file"
done
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' ||
    errore "il programma non usa la libstdc++ condivisa: $(dpkg-deb -f "$deb" Depends)"

cp "$deb" "$cartella/$nome_deb"
installato=true
apt_get install "$cartella/$nome_deb" > "$cartella/apt.txt" 2>&1 ||
    { cat "$cartella/apt.txt" >&2; errore "apt-get install non riesce"; }
atteso=$'viti   100\ndadi   250\nbulloni   40\nFornisci nome di un articolo:  L\'articolo  dadi  ha   250 pezzi in magazzino'
uscita=$(printf 'viti 100 dadi 250 bulloni 40 dadi' | setsid -w /usr/bin/magazzino)
[ "$uscita" = "$atteso" ] || errore "il programma installato risponde: $uscita"
man -w magazzino > /dev/null 2>&1 || errore "man non trova la pagina installata"

# I test del pacchetto installato, come li esegue Debian: autopkgtest, qui sul sistema stesso.
autopkgtest --output-dir "$cartella/autopkgtest" "$deb" "$cartella/uno/magazzino/" -- null \
    > "$cartella/autopkgtest.txt" 2>&1 ||
    { tail -n 80 "$cartella/autopkgtest.txt" >&2; errore "autopkgtest non riesce"; }
esiti=$(cat "$cartella/autopkgtest/summary")
[ "$(grep -c ' PASS' <<< "$esiti")" -eq "$(grep -c '^Tests:' debian/tests/control)" ] ||
    errore "autopkgtest: $esiti"

mapfile -t file_installati < <(dpkg -L magazzino)
apt_get purge magazzino > /dev/null 2>&1 || errore "apt-get purge non riesce"
installato=false
for file in "${file_installati[@]}"; do
    if [ -e "$file" ] && [ ! -d "$file" ]; then
        errore "dopo la rimozione resta $file"
    fi
done
[ "$(dpkg-query -W -f='${db:Status-Status}' magazzino 2>/dev/null || echo not-installed)" = \
    not-installed ] || errore "dpkg ricorda ancora magazzino"
echo "pacchetto: $nome_deb: lintian non ha nulla da dire, due costruzioni danno gli stessi byte;"
echo "pacchetto: si installa con apt-get, funziona, passa autopkgtest ($(tr -s ' \n' ' ' <<< "$esiti" | sed 's/ *$//')),"
echo "pacchetto: e si rimuove senza lasciare nulla"

# SPDX-License-Identifier: MIT
# Da includere con `source`: una cartella temporanea, `$cartella`, con dentro un prefisso di wine
# tutto suo, già preparato, così nulla dipende da ~/.wine; `$wine` è il comando (WINE se c'è).
# Anche la cartella del wineserver (il suo socket e il suo lock) sta lì dentro, grazie a TMPDIR.
# winemenubuilder, che scriverebbe menu e associazioni di file nella casa, è spento.
# All'uscita il wineserver di quel prefisso si ferma e la cartella sparisce con tutto ciò che ha,
# anche se lo script è fermato da un segnale (il controllo delle mutazioni lo ferma con SIGTERM al
# primo caso fallito): la cartella è grande quanto un prefisso, centinaia di megabyte.
cartella=$(mktemp -d)
wine=${WINE:-wine}
export WINEPREFIX=$cartella/wine TMPDIR=$cartella WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2> /dev/null || true; wineserver -w 2> /dev/null || true; rm -rf "$cartella"' EXIT
trap 'exit 1' HUP INT TERM
"$wine" wineboot --init > /dev/null 2>&1 || true

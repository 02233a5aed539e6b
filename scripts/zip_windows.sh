#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lo zip per Windows: costruito con CPack dal programma compilato con mingw-w64, deve contenere
# il programma, la licenza e il LEGGIMI, questi due con gli a capo di Windows, e la pagina di
# manuale in HTML.
set -euo pipefail
cd "$(dirname "$0")/.."

errore() { echo "zip: $*" >&2; exit 1; }

cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake --no-warn-unused-cli > /dev/null
cmake --build build-windows --parallel > /dev/null
rm -f build-windows/magazzino-*-win64.zip
cpack --config build-windows/CPackConfig.cmake -B build-windows > /dev/null

versione=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
zip=build-windows/magazzino-$versione-win64.zip
[ -f "$zip" ] || errore "manca $zip"

cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT
contenuto=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
[ "$contenuto" = "LEGGIMI.txt LICENSE.txt magazzino.exe manuale.html " ] || errore "lo zip contiene: $contenuto"
unzip -q "$zip" -d "$cartella"
for testo in LEGGIMI.txt LICENSE.txt; do
    file=$cartella/$testo
    righe=$(wc -l < "$file")
    [ "$(grep -c $'\r$' "$file")" = "$righe" ] || errore "$testo non ha gli a capo CR LF"
done
grep -q "magazzino $versione" "$cartella/LEGGIMI.txt" || errore "LEGGIMI.txt non dice la versione"
grep -q 'Permission is hereby granted' "$cartella/LICENSE.txt" || errore "LICENSE.txt non è la licenza"
[ "$(head -c 2 "$cartella/magazzino.exe")" = MZ ] || errore "magazzino.exe non è un eseguibile"
# Tutta la pagina di manuale: ogni sua sezione (.SH), che mandoc fa con un id dal titolo.
while read -r sezione; do
    grep -qF "id=\"${sezione// /_}\"" "$cartella/manuale.html" || errore "manuale.html non ha la sezione $sezione"
done < <(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' man/magazzino.1)
head -c 15 "$cartella/manuale.html" | grep -q '<!DOCTYPE html>' || errore "manuale.html non è HTML"
# Gli elenchi numerati si leggono come sul terminale: un elenco solo, il numero nel margine (le
# regole di stile, e compact per i browser di testo), l'esempio della risposta dentro il punto 4.
[ "$(grep -c '<dl class="Bl-tag" compact>' "$cartella/manuale.html")" = "$(grep -c '<dl' "$cartella/manuale.html")" ] ||
    errore "manuale.html ha elenchi senza compact"
grep -qF 'dl.Bl-tag > dt { float: left;' "$cartella/manuale.html" || errore "manuale.html non ha lo stile degli elenchi"
punto_4=$(sed -n '/<dt>4\.<\/dt>/,/<dt>5\.<\/dt>/p' "$cartella/manuale.html")
grep -q 'pezzi in magazzino$' <<< "$punto_4" && ! grep -q '</dl>' <<< "$punto_4" ||
    errore "in manuale.html l'esempio della risposta non è nel punto 4"
grep -q 'manuale.html' "$cartella/LEGGIMI.txt" || errore "LEGGIMI.txt non nomina manuale.html"
echo "zip: $(basename "$zip"): magazzino.exe, LICENSE.txt, LEGGIMI.txt e manuale.html"

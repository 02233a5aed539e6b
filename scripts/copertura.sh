#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Quali rami di src/ prendono i test, contati da gcov: tutti i test della build consueta e di
# quella con MAGAZZINO_RAMI_ALTRUI, il programma compreso, che i test lanciano come processo.
# Senza i rami delle eccezioni e quelli che il compilatore sa irraggiungibili. Scrive e mostra il
# resoconto, build-copertura/copertura.txt: una riga per file, con le righe mai eseguite e
# quelle con un ramo mai preso; lo stato è 0 se il conto riesce, qualunque sia la copertura.
# src/windows/ lo conta il pilota della console sotto wine, se mingw-w64 e wine ci sono (se no lo
# dice e lo lascia fuori).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset copertura > /dev/null
cmake -S . -B build-copertura-altrove -DMAGAZZINO_TEST=ON -DMAGAZZINO_COPERTURA=ON \
    -DMAGAZZINO_RAMI_ALTRUI=ON -DCMAKE_BUILD_TYPE=Debug > /dev/null
for cartella in build-copertura build-copertura-altrove; do
    # Solo ciò che questo giro prende: i conti di una build di prima non si sommano ai nuovi.
    find "$cartella" -name '*.gcda' -delete
    cmake --build "$cartella" --parallel > /dev/null 2>&1 || cmake --build "$cartella"
    find "$cartella" -name '*.gcda' -delete
    ctest --test-dir "$cartella" --no-tests=error -j "$(nproc)" | tail -n 3
done

resoconti=(build-copertura/copertura.json build-copertura-altrove/copertura.json)
if command -v x86_64-w64-mingw32-g++-posix > /dev/null && command -v "${WINE:-wine}" > /dev/null; then
    cmake -S . -B build-copertura-windows --toolchain cmake/mingw-w64-x86_64.cmake \
        -DMAGAZZINO_TEST=ON -DMAGAZZINO_COPERTURA=ON -DCMAKE_BUILD_TYPE=Debug \
        --no-warn-unused-cli > /dev/null
    cmake --build build-copertura-windows --parallel > /dev/null
    find build-copertura-windows -name '*.gcda' -delete
    # Il programma scrive i suoi conti sotto wine, al percorso Unix della build (l'unità Z:).
    scripts/console_windows.sh build-copertura-windows | tail -n 1
    gcovr --root . --filter 'src/windows/' --gcov-executable x86_64-w64-mingw32-gcov \
        --exclude-throw-branches --exclude-unreachable-branches \
        --json build-copertura-windows/copertura.json build-copertura-windows
    resoconti+=(build-copertura-windows/copertura.json)
else
    echo "copertura: senza mingw-w64 e wine, src/windows/ resta fuori dal conto" >&2
fi

# Ogni build per sé (gcovr 5.2 non unisce funzioni che le due build hanno su righe diverse), poi
# le righe e i rami sommati qui: un ramo conta preso se una delle build lo prende.
for cartella in build-copertura build-copertura-altrove; do
    gcovr --root . --filter 'src/' --exclude 'src/windows/' \
        --exclude-throw-branches --exclude-unreachable-branches \
        --json "$cartella/copertura.json" "$cartella"
done
python3 - "${resoconti[@]}" > build-copertura/copertura.txt <<'PY'
import json, sys
righe = {}
for percorso in sys.argv[1:]:
    for f in json.load(open(percorso))['files']:
        for r in f['lines']:
            if r.get('gcovr/noncode') or r.get('gcovr/excluded'):
                continue
            voce = righe.setdefault((f['file'], r['line_number']), [0, []])
            voce[0] += r['count']
            rami = [b['count'] for b in r['branches']]
            voce[1] = [a + b for a, b in zip(voce[1], rami)] if voce[1] and len(voce[1]) == len(rami) \
                else (voce[1] or rami)
per_file = {}
for (file, riga), (volte, rami) in sorted(righe.items()):
    conto = per_file.setdefault(file, [0, 0, 0, 0, []])
    conto[0] += 1
    conto[1] += volte > 0
    conto[2] += len(rami)
    conto[3] += sum(1 for b in rami if b > 0)
    if volte == 0 or any(b == 0 for b in rami):
        conto[4].append('%d%s' % (riga, '' if volte else '(mai)'))
totale = [sum(c[i] for c in per_file.values()) for i in range(4)]
print('%-40s %12s %12s  %s' % ('file', 'righe', 'rami', 'righe con un ramo non preso'))
for file, c in per_file.items():
    print('%-40s %5d/%-6d %5d/%-6d %s' % (file, c[1], c[0], c[3], c[2], ' '.join(c[4])))
print('%-40s %5d/%-6d %5d/%-6d' % ('in tutto', totale[1], totale[0], totale[3], totale[2]))
PY
cat build-copertura/copertura.txt

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Quali rami di src/ prendono i test, contati da gcov: tutti i test della build consueta e di
# quella con MAGAZZINO_RAMI_ALTRUI, il programma compreso, che i test lanciano come processo.
# Senza i rami delle eccezioni e quelli che il compilatore sa irraggiungibili. Scrive e mostra il
# resoconto, build-copertura/copertura.txt: una riga per file, con le righe mai eseguite e
# quelle con un ramo mai preso; lo stato è 0 se il conto riesce,
# qualunque sia la copertura. src/windows/ non vi entra: gira solo sotto wine, e lì lo guarda il
# controllo delle mutazioni.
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

# Ogni build per sé (gcovr 5.2 non unisce funzioni che le due build hanno su righe diverse), poi
# le righe e i rami sommati qui: un ramo conta preso se una delle due lo prende.
for cartella in build-copertura build-copertura-altrove; do
    gcovr --root . --filter 'src/' --exclude 'src/windows/' \
        --exclude-throw-branches --exclude-unreachable-branches \
        --json "$cartella/copertura.json" "$cartella"
done
python3 - build-copertura/copertura.json build-copertura-altrove/copertura.json \
    > build-copertura/copertura.txt <<'PY'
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

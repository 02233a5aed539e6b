#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ogni bersaglio libFuzzer per un tempo limitato, partendo dai semi; fallisce al primo crash o
# invariante violato. Uso: scripts/fuzz.sh [secondi per bersaglio, 30 se non dati]
set -euo pipefail
cd "$(dirname "$0")/.."
secondi=${1:-30}

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --parallel > /dev/null

for bersaglio in dialogo tasto; do
    corpus=$(mktemp -d)
    # Il primo corpus riceve ciò che il fuzzer trova; i semi restano come sono.
    ./build-fuzz/fuzz/fuzz_$bersaglio -max_total_time="$secondi" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$bersaglio-" "$corpus" "fuzz/semi/$bersaglio" 2> "build-fuzz/$bersaglio.log" ||
        { tail -n 40 "build-fuzz/$bersaglio.log"; rm -rf "$corpus"; exit 1; }
    echo "fuzz_$bersaglio: $(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/$bersaglio.log" | awk '{print $2}') esecuzioni in $secondi s, nessun errore"
    rm -rf "$corpus"
done

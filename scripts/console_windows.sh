#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# L'attesa del tasto del programma per Windows, provata su una console vera sotto wine: il pilota
# (tests/windows/pilota_console.cpp) scrive eventi nella console, ne legge il modo e manda
# eventi di controllo, in un prefisso di wine tutto suo. Lo stesso pilota gira
# senza cambiamenti su Windows: lo dice CONTRIBUTING.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# Con una cartella come argomento, il pilota di quella build, già configurata (la copertura).
build=${1:-build-windows-test}
if [ $# -eq 0 ]; then
    cmake -S . -B build-windows-test --toolchain cmake/mingw-w64-x86_64.cmake -DMAGAZZINO_TEST=ON \
        --no-warn-unused-cli > /dev/null
fi
cmake --build "$build" --parallel > /dev/null

source scripts/prefisso_wine.sh

# Ogni attesa del pilota ha il suo limite; questo è solo un tetto per wine stesso.
timeout 600 "$wine" "$build/pilota_console.exe" < /dev/null

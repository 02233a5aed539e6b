#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# L'attesa del tasto del programma per Windows, provata su una console vera sotto wine: il pilota
# (tests/windows/pilota_console.cpp) scrive eventi nella console, ne legge il modo e manda
# eventi di controllo, in un prefisso di wine tutto suo. Lo stesso pilota gira
# senza cambiamenti su Windows: lo dice il README.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-windows-test --toolchain cmake/mingw-w64-x86_64.cmake -DMAGAZZINO_TEST=ON \
    --no-warn-unused-cli > /dev/null
cmake --build build-windows-test --parallel > /dev/null

source scripts/prefisso_wine.sh

# Ogni attesa del pilota ha il suo limite; questo è solo un tetto per wine stesso.
timeout 600 "$wine" build-windows-test/pilota_console.exe < /dev/null

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formato, clang-tidy e cppcheck: puliti su tutto il programma, o lo script fallisce.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/file_del_progetto.sh

mapfile -t sorgenti < <(file_del_progetto 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'bench/*.cpp')
clang-format --dry-run --Werror "${sorgenti[@]}"

cmake -S . -B build-analisi -DMAGAZZINO_TEST=OFF > /dev/null
# Il codice per Windows si compila solo con mingw-w64: qui lo controllano cppcheck e il formato.
mapfile -t programma < <(file_del_progetto 'src/*.cpp' ':!src/windows/*')
clang-tidy -p build-analisi --quiet "${programma[@]}" 2> >(grep -v "warnings generated" >&2)

cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ \
    --inline-suppr --suppressions-list=.cppcheck-soppressioni --error-exitcode=1 --quiet \
    -I src src/
echo "analisi statica: pulita"

# SPDX-License-Identifier: MIT
# Compilazione incrociata per un'altra architettura Linux, con i compilatori incrociati di Debian
# (g++-<tripletta>) e programmi statici, che qemu-user esegue senza le librerie del bersaglio.
#   cmake -S . -B build-arm64 --toolchain cmake/linux-incrociato.cmake \
#         -DMAGAZZINO_TRIPLETTA=aarch64-linux-gnu -DMAGAZZINO_QEMU=qemu-aarch64-static
set(CMAKE_SYSTEM_NAME Linux)
# Anche le prove di compilazione di CMake, che rileggono questo file, devono saperle.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MAGAZZINO_TRIPLETTA MAGAZZINO_QEMU)
if(NOT MAGAZZINO_TRIPLETTA)
    message(FATAL_ERROR "MAGAZZINO_TRIPLETTA, per esempio aarch64-linux-gnu, è obbligatoria")
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${MAGAZZINO_TRIPLETTA}")

set(CMAKE_C_COMPILER ${MAGAZZINO_TRIPLETTA}-gcc)
set(CMAKE_CXX_COMPILER ${MAGAZZINO_TRIPLETTA}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
if(MAGAZZINO_QEMU)
    # Per eseguire sul posto i programmi del bersaglio, anche quelli che CMake lancia per
    # elencare i test.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MAGAZZINO_QEMU})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MAGAZZINO_TRIPLETTA})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

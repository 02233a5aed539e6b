// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_PTY_DI_SISTEMA_H
#define MAGAZZINO_TEST_PTY_DI_SISTEMA_H

// openpty() non è POSIX: ogni sistema la dichiara altrove.
#if defined(__APPLE__) || defined(__NetBSD__) || defined(__OpenBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <pty.h>
#endif

#endif

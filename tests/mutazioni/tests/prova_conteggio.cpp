// SPDX-License-Identifier: MIT
#include "conteggio.h"

// Returns 0 only when the tallies and absolute values match, otherwise 1.
int main() {
    conteggio c;
    conta("viti", c);
    conta("dadi", c);
    return c.piene == 2 && c.vuote == 0 && assoluto(-1) == 1 && assoluto(0) == 0 && assoluto(3) == 3
               ? 0
               : 1;
}

#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# shellcheck shell=dash
# Il primo processo della macchina virtuale della console di Linux (scripts/terminali.sh): monta
# il minimo, carica la tastiera italiana, lancia dentro.sh sulla prima console virtuale, che
# diventa il suo terminale di controllo come dopo un login, e fa da ponte con il pilota sulla
# seconda porta seriale. Quando il pilota ha finito, spegne.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
loadkmap < /tastiera.bmap
mkdir /tmp/casi
: > /tmp/casi/elenco
cp /dialogo.txt /tmp/casi/
# Il ponte passa righe e byte come sono: niente eco, niente traduzioni.
stty -F /dev/ttyS1 raw -echo
setsid -c sh /dentro.sh /tmp/casi /magazzino /tmp/casi/elenco < /dev/tty1 > /dev/tty1 2>&1 &
# Senza job control setsid non ha bisogno di un fork: $! è dentro.sh.
sh /ponte_vm.sh /tmp/casi $! < /dev/ttyS1 > /dev/ttyS1
poweroff -f

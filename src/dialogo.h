// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_DIALOGO_H
#define MAGAZZINO_DIALOGO_H

#include <functional>
#include <istream>
#include <ostream>

// Tutto il dialogo: legge tre articoli, li elenca, chiede un nome, risponde con i suoi pezzi
// e infine chiama `attendi_tasto`. Nessuna lettura viene controllata: il dialogo arriva
// sempre in fondo, qualunque cosa contenga `ingresso`.
void esegui_dialogo(std::istream& ingresso, std::ostream& uscita,
                    const std::function<void()>& attendi_tasto);

#endif

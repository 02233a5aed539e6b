// SPDX-License-Identifier: MIT
// Byte qualsiasi come ingresso del dialogo: la forma dell'uscita non cambia mai.
#include "dialogo.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Calls abort() instead of using assert, so the checks still hold when NDEBUG is defined, and the
// fuzzer sees a failed one as a crash.
void verifica(bool condizione) {
    if (!condizione) {
        std::abort();
    }
}

// The six characters at which operator>> ends a word in the classic locale, so a name read that
// way can contain none of them.
bool spazio(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::int32_t numero(std::string_view testo) {
    std::int32_t valore = 0;
    const char* fine = testo.data() + testo.size();
    const auto [dove, errore] = std::from_chars(testo.data(), fine, valore);
    // from_chars stops at the first character that is not part of the number, so "12x" leaves dove
    // before fine and fails; a value beyond 32 bits sets errore.
    verifica(errore == std::errc{} && dove == fine && !testo.empty());
    return valore;
}

struct voce {
    std::string_view nome;
    std::int32_t pezzi;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t quanti) {
    std::istringstream ingresso(std::string(reinterpret_cast<const char*>(dati), quanti));
    std::ostringstream uscita;
    int attese = 0;
    esegui_dialogo(ingresso, uscita, [&attese] { ++attese; });
    verifica(attese == 1);

    // The views taken below, the names in elenco included, point into this string, so it must stay
    // alive and unchanged until the last check.
    const std::string testo = uscita.str();
    std::string_view resto = testo;

    // Tre righe "nome   pezzi": il nome senza spazi, i pezzi un intero a 32 bit.
    std::vector<voce> elenco;
    for (int riga = 0; riga < 3; ++riga) {
        const std::size_t a_capo = resto.find('\n');
        verifica(a_capo != std::string_view::npos);
        const std::string_view linea = resto.substr(0, a_capo);
        // Names hold no spaces, so the last three-space run is the separator: "vite   100" gives
        // 4, and the number starts at 7. An empty name gives 0.
        const std::size_t separatore = linea.rfind("   ");
        verifica(separatore != std::string_view::npos);
        const std::string_view nome = linea.substr(0, separatore);
        for (const char c : nome) {
            verifica(!spazio(c));
        }
        elenco.push_back({nome, numero(linea.substr(separatore + 3))});
        resto.remove_prefix(a_capo + 1);
    }

    const std::string_view domanda = "Fornisci nome di un articolo:  ";
    verifica(resto.substr(0, domanda.size()) == domanda);
    resto.remove_prefix(domanda.size());

    // "L'articolo  " nome "  ha   " pezzi " pezzi in magazzino", senza a capo.
    const std::string_view inizio = "L'articolo  ";
    const std::string_view fine = " pezzi in magazzino";
    verifica(resto.substr(0, inizio.size()) == inizio);
    resto.remove_prefix(inizio.size());
    // The size test must come first: on a shorter text the subtraction would wrap around and
    // substr would throw.
    verifica(resto.size() >= fine.size() && resto.substr(resto.size() - fine.size()) == fine);
    resto.remove_suffix(fine.size());
    const std::size_t ha = resto.rfind("  ha   ");
    verifica(ha != std::string_view::npos);
    const std::string_view nome = resto.substr(0, ha);
    const std::int32_t pezzi = numero(resto.substr(ha + 7));

    // I pezzi sono quelli dell'ultimo articolo elencato con quel nome, o 0 se non ce n'è.
    std::int32_t attesi = 0;
    bool trovato = false;
    // There is no break, so a later duplicate overwrites an earlier one: with "a" listed as 1 and
    // then 2, attesi ends at 2.
    for (const voce& v : elenco) {
        if (v.nome == nome) {
            attesi = v.pezzi;
            trovato = true;
        }
    }
    verifica(trovato || nome.empty());
    verifica(pezzi == attesi);
    return 0;
}

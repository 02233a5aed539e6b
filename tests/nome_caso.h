// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_NOME_CASO_H
#define MAGAZZINO_TEST_NOME_CASO_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>

// Dà a ogni caso di una tabella il suo campo `nome` come nome del test, ridotto a lettere, cifre
// e trattini bassi, e ai primi `lunghezza_massima` caratteri: il nome identifica il caso, e
// insieme al numero resta unico; la spiegazione intera è nel campo `nome`, che GoogleTest mostra
// quando il caso fallisce.
struct nome_caso {
    static constexpr std::size_t lunghezza_massima = 36;

    template <typename caso>
    std::string operator()(const ::testing::TestParamInfo<caso>& info) const {
        std::string nome;
        for (const char c : std::string(info.param.nome)) {
            const bool lettera = std::isalnum(static_cast<unsigned char>(c)) != 0;
            if (lettera) {
                nome.push_back(c);
            } else if (!nome.empty() && nome.back() != '_') {
                nome.push_back('_');
            }
        }
        if (nome.size() > lunghezza_massima) {
            nome.resize(lunghezza_massima);
        }
        while (!nome.empty() && nome.back() == '_') {
            nome.pop_back();
        }
        return nome + "_" + std::to_string(info.index);
    }
};

// Per una tabella generata su dei byte: byte_C2, byte_FF.
inline std::string nome_del_byte(const ::testing::TestParamInfo<int>& parametro) {
    static constexpr char cifre[] = "0123456789ABCDEF";
    return std::string("byte_") + cifre[(parametro.param / 16) % 16] + cifre[parametro.param % 16];
}

namespace casi {
// Nei messaggi di GoogleTest un caso si presenta con il suo nome, non con i suoi byte.
// Ogni file di test lo porta nel proprio spazio dei nomi con `using casi::PrintTo;`.
template <typename caso>
requires requires(const caso& c) {
    c.nome;
}
void PrintTo(const caso& c, std::ostream* os) {
    *os << c.nome;
}
}  // namespace casi

#endif

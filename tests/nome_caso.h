// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_NOME_CASO_H
#define MAGAZZINO_TEST_NOME_CASO_H

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

// Dà a ogni caso di una tabella il suo campo `nome` come nome del test, ridotto a lettere,
// cifre e trattini bassi.
struct nome_caso {
    template <typename caso>
    std::string operator()(const ::testing::TestParamInfo<caso>& info) const {
        std::string nome;
        for (const char c : std::string(info.param.nome)) {
            nome.push_back(std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_');
        }
        return nome + "_" + std::to_string(info.index);
    }
};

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

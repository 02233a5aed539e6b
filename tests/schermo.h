// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_TEST_SCHERMO_H
#define MAGAZZINO_TEST_SCHERMO_H

#include <streambuf>
#include <string>
#include <vector>

// Uno standard output con il suo buffer: ciò che si scrive diventa visibile solo al flush, come
// su un terminale vero. Tiene anche ciò che era visibile a ogni flush.
class schermo : public std::streambuf {
public:
    [[nodiscard]] const std::string& visibile() const { return visibile_; }
    [[nodiscard]] const std::vector<std::string>& a_ogni_flush() const { return a_ogni_flush_; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            in_attesa_.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        in_attesa_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        visibile_ += in_attesa_;
        in_attesa_.clear();
        a_ogni_flush_.push_back(visibile_);
        return 0;
    }

private:
    std::string in_attesa_;
    std::string visibile_;
    std::vector<std::string> a_ogni_flush_;
};

#endif

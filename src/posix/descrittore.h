// SPDX-License-Identifier: MIT
#ifndef MAGAZZINO_DESCRITTORE_H
#define MAGAZZINO_DESCRITTORE_H

#include <unistd.h>

// Un descrittore di file aperto, chiuso all'uscita dal blocco che lo possiede.
class descrittore {
public:
    explicit descrittore(int fd) noexcept : fd_(fd) {}
    ~descrittore() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    descrittore(const descrittore&) = delete;
    descrittore& operator=(const descrittore&) = delete;
    descrittore(descrittore&&) = delete;
    descrittore& operator=(descrittore&&) = delete;

    [[nodiscard]] bool valido() const noexcept { return fd_ >= 0; }
    [[nodiscard]] int fd() const noexcept { return fd_; }

private:
    int fd_;
};

#endif

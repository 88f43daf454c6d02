// How velmora-cli ends a run that cannot go on: every step that may fail gives back a
// Refusal (or an Expected value holding one), which main says once and exits with.
#pragma once

#include "app/cli/Interrupt.h"

#include <optional>
#include <string>
#include <utility>

namespace cli {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

struct Refusal {
    int status = ExitFailure;
    std::string line;      // the reason, without the program's name and the line end
    bool showHelp = false; // wrong usage: where to read how it is done follows
};

inline Refusal Failed(std::string line, int status = ExitFailure) {
    return Refusal{status, std::move(line), false};
}

// Wrong usage: exit status 2 and a pointer to --help.
inline Refusal WrongUsage(std::string line) {
    return Refusal{ExitUsage, std::move(line), true};
}

// Stopped by a signal: the shell's exit status for it.
inline Refusal Stopped(std::string line = "операция прервана.") {
    const int status = InterruptExitStatus();
    return Refusal{status != 0 ? status : ExitFailure, std::move(line), false};
}

// A step's value, or the refusal that ends the run there.
template <typename T> class Expected {
public:
    Expected(T value) : value_(std::move(value)) {}
    Expected(Refusal refusal) : refusal_(std::move(refusal)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const Refusal& refusal() const { return *refusal_; }

private:
    std::optional<T> value_;
    std::optional<Refusal> refusal_;
};

} // namespace cli

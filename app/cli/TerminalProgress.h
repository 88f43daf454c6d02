// A progress bar on standard error for velmora-cli, drawn only when standard error is
// a terminal. Ctrl-C asks the run to stop through it.
#pragma once

#include "cipher/core/ProgressReporter.h"

#include <cstdio>

namespace cli {

class TerminalProgress final : public CryptMod::ProgressReporter {
public:
    explicit TerminalProgress(std::FILE* stream);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void Report(std::uint64_t total, std::uint64_t done) override;
    bool StopRequested() override;
    // Ends the bar's line so that later messages start on a line of their own.
    void End();

private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    int shownPercent_ = -1;
};

} // namespace cli

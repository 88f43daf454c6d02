/*
 * Draws a 40-column text bar with a percentage on the given stream, and only when that stream is a
 * terminal. Each redraw goes over the same line after a carriage return. End, which the destructor
 * also runs, closes that line once anything was drawn.
 */
#include "TerminalProgress.h"

#include "Interrupt.h"

#include <string>
#include <unistd.h>

namespace cli {
namespace {

constexpr int BarWidth = 40;

} // namespace

TerminalProgress::TerminalProgress(std::FILE* stream)
    : stream_(stream), enabled_(::isatty(::fileno(stream)) != 0) {}

TerminalProgress::~TerminalProgress() {
    End();
}

void TerminalProgress::Report(std::uint64_t total, std::uint64_t done) {
    if (!enabled_) {
        return;
    }
    // A zero total counts as done; 3 of 8 gives 37 percent, which fills 14 columns.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    const int filled = percent * BarWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(BarWidth - filled), '.');
    std::fprintf(stream_, "\r[%s] %3d %%", bar.c_str(), percent);
    std::fflush(stream_);
    drawn_ = true;
}

bool TerminalProgress::StopRequested() {
    return Interrupted();
}

void TerminalProgress::End() {
    if (drawn_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        drawn_ = false;
    }
}

} // namespace cli

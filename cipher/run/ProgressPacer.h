// Decides when a run reports progress: every hundredth of the input (rounded half to
// even, as the bar has always stepped), and not at all before the end for inputs of
// 50 bytes or fewer.
#pragma once

#include "cipher/core/ProgressReporter.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace CryptMod {

class ProgressPacer {
public:
    ProgressPacer(ProgressReporter& progress, std::uint64_t total)
        : progress_(progress), total_(total), step_(Hundredth(total)),
          next_(step_ > 0 ? step_ : std::numeric_limits<std::uint64_t>::max()) {}

    static std::uint64_t Hundredth(std::uint64_t total) {
        std::uint64_t quotient = total / 100;
        const std::uint64_t remainder = total % 100;
        if (remainder > 50 || (remainder == 50 && quotient % 2 == 1)) {
            ++quotient;
        }
        return quotient;
    }

    // How many units may be processed before the next report is due.
    std::uint64_t UntilNext(std::uint64_t done) const { return next_ - done; }

    // Reports when done has reached the next step. False when progress asks to stop.
    bool Advance(std::uint64_t done) {
        if (done < next_) {
            return true;
        }
        reported_ = std::min(done, total_);
        progress_.Report(total_, reported_);
        next_ += step_;
        return !progress_.StopRequested();
    }

    // The closing report, unless the last step already reached the total.
    void Finish() {
        if (reported_ != total_) {
            progress_.Report(total_, total_);
        }
    }

private:
    ProgressReporter& progress_;
    std::uint64_t total_;
    std::uint64_t step_;
    std::uint64_t next_;
    // The done of the last report; no file is this large, so it means none yet.
    std::uint64_t reported_ = std::numeric_limits<std::uint64_t>::max();
};

} // namespace CryptMod

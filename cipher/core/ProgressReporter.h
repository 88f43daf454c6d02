// What a whole-file run reports its progress to: the wizard's bar, a terminal bar,
// a recorder in tests. The engine knows nothing else about it.
#pragma once

#include <cstdint>

namespace CryptMod {

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    // done of total units are processed (bytes of the file being read). Called about
    // once per hundredth of the input and once more with done == total at the end of
    // a successful run; total may be 0 for an empty input.
    virtual void Report(std::uint64_t total, std::uint64_t done) = 0;
    // Asked between pieces of work; true stops the run, which then fails without a
    // message and leaves nothing behind.
    virtual bool StopRequested() { return false; }
};

class NullProgress final : public ProgressReporter {
public:
    void Report(std::uint64_t, std::uint64_t) override {}
};

} // namespace CryptMod

// Several files, each its own run: one after another, with the progress of them all.
#pragma once

#include "cipher/Failure.h"
#include "cipher/ProgressReporter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace wizard {

enum class ItemOutcome {
    Waiting, // not reached: an earlier file failed, or the run was stopped before it
    Done,
    Skipped, // its result was there and was to be left alone
    Failed,
    Stopped, // stopped during this file: its target is as it was
};

struct BatchItem {
    std::filesystem::path source;
    std::filesystem::path target;
    bool replace = false; // leave to replace a target that is there
    bool skip = false;    // leave the source and its target alone
    ItemOutcome outcome = ItemOutcome::Waiting;
    std::optional<CryptMod::Failure> failure = std::nullopt; // when Failed
};

// The progress of a whole batch: the file at index (0-based) of count is being worked
// on, and done of total bytes of all the sources are through.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    virtual void Report(std::size_t index, std::size_t count, std::uint64_t total,
                        std::uint64_t done) = 0;
    // Asked within each file and between files.
    virtual bool StopRequested() { return false; }
};

// One file's run, as EncryptFile or DecryptFile does it.
using RunOne = std::function<CryptMod::Result(const BatchItem&, CryptMod::ProgressReporter&)>;

// Runs the items in order, each on its own: a finished file stays finished. The first
// failure or a stop ends the batch, and the files after it are left untouched.
void RunBatch(std::vector<BatchItem>& items, const RunOne& run, BatchProgress& progress);

// How many items ended with outcome.
std::size_t CountOutcome(const std::vector<BatchItem>& items, ItemOutcome outcome);

} // namespace wizard

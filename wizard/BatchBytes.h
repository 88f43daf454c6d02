// The bytes of a run over several files as the processing page counts them: a file that
// failed or was stopped counts for nothing, so that neither the bar nor the byte count
// ever takes it for done.
#pragma once

#include "cipher/jobs/Batch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace wizard {

class BatchBytes {
public:
    // The batch's reports, in the order it makes them.
    void Started(std::size_t index, const CryptMod::BatchItem& item);
    void Reported(std::uint64_t total, std::uint64_t done, std::uint64_t itemTotal);
    void Finished(std::size_t index, const CryptMod::BatchOutcome& outcome);

    std::uint64_t Total() const { return total_; }
    // Bytes of the files finished without a fault and of the runs under way.
    std::uint64_t Counted() const;
    // Bytes of the files finished without a fault (put in place, or kept as answered).
    std::uint64_t Settled() const;

private:
    std::uint64_t SizeOf(std::size_t index) const;

    // A regular file's size is the plan's. Anything else runs alone, and the batch's
    // reports from its start until the next item's give its size as the item's total.
    std::vector<std::optional<std::uint64_t>> sizes_;
    std::vector<std::size_t> faulted_;
    std::vector<std::size_t> settled_;
    std::optional<std::size_t> latest_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

} // namespace wizard

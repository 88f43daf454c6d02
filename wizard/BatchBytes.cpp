/*
 * Keeps each item's size and the batch's own totals, and derives byte counts that leave faulted
 * items out. Started records an item's size and marks it as the latest. Reported updates the
 * totals and gives a sizeless latest item the item total. Finished puts the index under faulted_
 * or settled_.
 */
#include "BatchBytes.h"

#include <algorithm>

namespace wizard {

void BatchBytes::Started(std::size_t index, const CryptMod::BatchItem& item) {
    if (sizes_.size() <= index) {
        sizes_.resize(index + 1);
    }
    sizes_[index] = item.regularSize;
    latest_ = index;
}

void BatchBytes::Reported(std::uint64_t total, std::uint64_t done, std::uint64_t itemTotal) {
    total_ = total;
    done_ = done;
    if (latest_ && !sizes_[*latest_]) {
        sizes_[*latest_] = itemTotal;
    }
}

void BatchBytes::Finished(std::size_t index, const CryptMod::BatchOutcome& outcome) {
    (outcome.fault ? faulted_ : settled_).push_back(index);
}

std::uint64_t BatchBytes::SizeOf(std::size_t index) const {
    return index < sizes_.size() && sizes_[index] ? *sizes_[index] : 0;
}

std::uint64_t BatchBytes::Counted() const {
    // The batch counts a finished file's bytes whatever its outcome.
    std::uint64_t uncounted = 0;
    for (const std::size_t index : faulted_) {
        uncounted += SizeOf(index);
    }
    // For example, done 500 with faulted sizes of 200 gives 300; when faulted sizes exceed done,
    // the result is 0 rather than wrapping around.
    return std::max(done_, uncounted) - uncounted;
}

std::uint64_t BatchBytes::Settled() const {
    std::uint64_t bytes = 0;
    for (const std::size_t index : settled_) {
        bytes += SizeOf(index);
    }
    return std::min(bytes, total_);
}

} // namespace wizard

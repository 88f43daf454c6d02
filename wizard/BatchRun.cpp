/*
 * Runs a batch of items one after another through a run function the caller supplies, and reports
 * the progress of the whole batch in bytes. The sizes of all sources not skipped are summed first.
 * Each file's own progress then goes through an ItemProgress, which adds its bytes to those of the
 * files already done. Outcomes are written back into the items. The first failure or stop returns
 * early, so the items after it keep Waiting. CountOutcome tallies the outcomes once the run is
 * over.
 */
#include "BatchRun.h"

#include <algorithm>
#include <system_error>

namespace wizard {
namespace {

// A size that cannot be read counts as 0 bytes, so an unreadable source adds nothing to the total
// instead of stopping the batch.
std::uint64_t SizeOf(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// One file's progress as part of the whole: its bytes after those of the files before.
class ItemProgress final : public CryptMod::ProgressReporter {
public:
    ItemProgress(BatchProgress& batch, std::size_t index, std::size_t count, std::uint64_t total,
                 std::uint64_t before, std::uint64_t expected)
        : batch_(batch), index_(index), count_(count), total_(total), before_(before),
          expected_(expected) {}

    // Worked case: with a batch total_ of 100, expected_ of 30, before_ of 50 and a file report of
    // total 40 and done 10, the batch hears total 110 and done 60.
    void Report(std::uint64_t total, std::uint64_t done) override {
        // The file's own count replaces the size it had when the batch began.
        batch_.Report(index_, count_, total_ - expected_ + total, before_ + done);
    }
    bool StopRequested() override { return batch_.StopRequested(); }

private:
    BatchProgress& batch_;
    std::size_t index_;
    std::size_t count_;
    std::uint64_t total_;
    std::uint64_t before_;
    std::uint64_t expected_;
};

} // namespace

void RunBatch(std::vector<BatchItem>& items, const RunOne& run, BatchProgress& progress) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const BatchItem& item : items) {
        sizes.push_back(item.skip ? 0 : SizeOf(item.source));
        total += sizes.back();
    }
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        BatchItem& item = items[i];
        // A skipped item is marked before the stop check, so it gets Skipped even when a stop is
        // pending, as long as no earlier file ended the loop.
        if (item.skip) {
            item.outcome = ItemOutcome::Skipped;
            continue;
        }
        if (progress.StopRequested()) {
            return; // this file and the rest stay waiting
        }
        // Reported before the run starts, so the index moves on even for a file that never reports
        // on its own.
        progress.Report(i, items.size(), total, before);
        ItemProgress itemProgress(progress, i, items.size(), total, before, sizes[i]);
        const CryptMod::Result result = run(item, itemProgress);
        if (result) {
            item.outcome = ItemOutcome::Done;
            // Only Done files add to before, and any other result returns, so before always equals
            // the bytes of the files that finished.
            before += sizes[i];
            continue;
        }
        if (result.Stopped()) {
            item.outcome = ItemOutcome::Stopped;
        } else {
            item.outcome = ItemOutcome::Failed;
            item.failure = result.failure();
        }
        return;
    }
    // Reached only when no file failed or stopped: index equals count and done equals total.
    progress.Report(items.size(), items.size(), total, total);
}

std::size_t CountOutcome(const std::vector<BatchItem>& items, ItemOutcome outcome) {
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(),
                      [outcome](const BatchItem& item) { return item.outcome == outcome; }));
}

} // namespace wizard

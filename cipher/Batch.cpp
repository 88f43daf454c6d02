#include "cipher/Batch.h"

#include "cipher/FolderCipher.h"
#include "cipher/FormatDetection.h"
#include "cipher/HelperThread.h"
#include "cipher/ResultName.h"
#include "cipher/archive/TarWriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

namespace CryptMod {
namespace {

// Runs at once: two, one a core of the machines this is made for. A small file's run
// keeps one thread busy, and a batch of them would leave the other idle.
constexpr std::size_t Lanes = 2;
// How often the caller's thread passes on progress and asks whether to stop while runs
// go on beside it.
constexpr auto PumpInterval = std::chrono::milliseconds(50);

bool IsFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::uint64_t SizeOf(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

Result RunItem(const BatchItem& item, std::string_view password, const BatchSettings& settings,
               bool replace, ProgressReporter& progress) {
    if (settings.operation == BatchOperation::Decrypt) {
        DecryptOptions options = settings.decrypt;
        options.files = settings.encrypt.files;
        options.files.replaceTarget = replace;
        return DecryptFile(item.source, item.target, password, progress, options);
    }
    EncryptOptions options = settings.encrypt;
    options.files.replaceTarget = replace;
    if (options.format == FileFormat::Age && IsFolder(item.source)) {
        return EncryptFolder(item.source, item.target, password, progress, options);
    }
    return EncryptFile(item.source, item.target, password, progress, options);
}

// Whether runs may go on side by side: never where one may run scrypt (a passphrase of
// the age format), whose 256 MiB at the default work factor are enough once.
bool MayOverlap(const std::vector<BatchItem>& items, const BatchSettings& settings) {
    if (settings.operation == BatchOperation::Encrypt) {
        return settings.encrypt.format == FileFormat::DigitLines ||
               !settings.encrypt.recipients.empty();
    }
    if (!settings.decrypt.identityFiles.empty()) {
        return true;
    }
    return std::ranges::all_of(items, [](const BatchItem& item) {
        return DetectFileFormat(item.source) == DetectedFormat::DigitLines;
    });
}

// A run beside the caller: its progress kept for the caller to pass on, its stop asked
// through the caller.
class LaneProgress final : public ProgressReporter {
public:
    explicit LaneProgress(const std::atomic<bool>& stop) : stop_(stop) {}
    void Report(std::uint64_t, std::uint64_t done) override { done_.store(done); }
    bool StopRequested() override { return stop_.load(); }
    std::uint64_t Done() const { return done_.load(); }

private:
    const std::atomic<bool>& stop_;
    std::atomic<std::uint64_t> done_{0};
};

// A run on the caller's thread: its reports go to the batch as they come.
class CallerProgress final : public ProgressReporter {
public:
    CallerProgress(BatchProgress& batch, std::function<void(std::uint64_t)> report)
        : batch_(batch), report_(std::move(report)) {}
    void Report(std::uint64_t, std::uint64_t done) override { report_(done); }
    bool StopRequested() override { return batch_.StopRequested(); }

private:
    BatchProgress& batch_;
    std::function<void(std::uint64_t)> report_;
};

class BatchRun {
public:
    BatchRun(const std::vector<BatchItem>& items, std::string_view password,
             const BatchSettings& settings, BatchProgress& progress)
        : items_(items), password_(password), settings_(settings), progress_(progress),
          outcomes_(items.size()), sizes_(items.size()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            sizes_[i] = IsFolder(items[i].source) ? archive::ContentSize(items[i].source)
                                                  : SizeOf(items[i].source);
            total_ += sizes_[i];
        }
    }
    ~BatchRun() { WaitForAll(); }
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Item `index` is done without a run (skipped, or refused before one).
    void Record(std::size_t index, BatchOutcome outcome) {
        progress_.ItemStarted(index, items_.size(), items_[index]);
        Finish(index, std::move(outcome));
    }

    // Runs item `index`, beside the caller where it may; not at all once the batch is
    // asked to stop.
    void Start(std::size_t index, bool replace, bool beside) {
        if (beside) {
            if (StartBeside(index, replace)) {
                return;
            }
        }
        WaitForAll();
        // The runs before may have ended in a stop, or it was asked meanwhile.
        if (StopRequested()) {
            return;
        }
        progress_.ItemStarted(index, items_.size(), items_[index]);
        CallerProgress itemProgress(progress_, [this, index](std::uint64_t done) {
            Report(finishedBytes_ + std::min(done, sizes_[index]), sizes_[index], done);
        });
        const CryptMod::Result run =
            RunItem(items_[index], password_, settings_, replace, itemProgress);
        FinishRun(index, run ? Outcome() : Outcome(run.failure()));
    }

    // Passes on progress until every run beside the caller has ended.
    void WaitForAll() {
        while (Busy()) {
            Pump();
        }
    }

    bool StopRequested() {
        if (!stopped_ && progress_.StopRequested()) {
            stopped_ = true;
            stop_.store(true);
        }
        return stopped_;
    }

    BatchResult Take() {
        WaitForAll();
        BatchResult result;
        for (auto& outcome : outcomes_) {
            if (outcome) {
                result.outcomes.push_back(std::move(*outcome));
            }
        }
        result.stopped = stopped_;
        return result;
    }

private:
    struct Lane {
        std::unique_ptr<HelperThread> thread;
        std::optional<std::size_t> index; // the item it runs
        bool ended = false;
        Outcome outcome;
        std::unique_ptr<LaneProgress> progress;
    };

    bool StartBeside(std::size_t index, bool replace) {
        // A free lane; while none is, runs end and progress goes on.
        for (;;) {
            if (StopRequested()) {
                return true; // not to be run
            }
            for (Lane& lane : lanes_) {
                if (!lane.index) {
                    if (!lane.thread) {
                        try {
                            lane.thread = std::make_unique<HelperThread>();
                        } catch (const std::system_error&) {
                            return false; // run on the caller's thread instead
                        }
                    }
                    progress_.ItemStarted(index, items_.size(), items_[index]);
                    lane.index = index;
                    lane.ended = false;
                    lane.outcome.reset();
                    lane.progress = std::make_unique<LaneProgress>(stop_);
                    Lane* const running = &lane;
                    lane.thread->Start([this, running, index, replace] {
                        const CryptMod::Result run = RunItem(items_[index], password_, settings_,
                                                             replace, *running->progress);
                        const std::lock_guard lock(mutex_);
                        running->outcome = run ? Outcome() : Outcome(run.failure());
                        running->ended = true;
                        ended_.notify_all();
                    });
                    return true;
                }
            }
            Pump();
        }
    }

    bool Busy() const {
        return std::ranges::any_of(lanes_, [](const Lane& lane) { return lane.index.has_value(); });
    }

    // Waits a little for a run beside to end, then passes on what happened.
    void Pump() {
        {
            std::unique_lock lock(mutex_);
            ended_.wait_for(lock, PumpInterval, [this] {
                return std::ranges::any_of(lanes_, [](const Lane& lane) { return lane.ended; });
            });
        }
        for (Lane& lane : lanes_) {
            bool ended = false;
            {
                const std::lock_guard lock(mutex_);
                ended = lane.ended;
            }
            if (lane.index && ended) {
                lane.thread->Wait();
                const std::size_t index = *lane.index;
                lane.index.reset();
                lane.ended = false;
                FinishRun(index, std::move(lane.outcome));
            }
        }
        ReportNow();
        StopRequested();
    }

    // The bytes of the runs finished and of those under way, never fewer than before.
    void ReportNow() {
        std::uint64_t done = finishedBytes_;
        std::uint64_t itemTotal = lastSize_;
        std::uint64_t itemDone = lastSize_;
        std::optional<std::size_t> latest;
        for (const Lane& lane : lanes_) {
            if (lane.index) {
                const std::uint64_t laneDone = std::min(lane.progress->Done(), sizes_[*lane.index]);
                done += laneDone;
                if (!latest || *lane.index > *latest) {
                    latest = lane.index;
                    itemTotal = sizes_[*lane.index];
                    itemDone = laneDone;
                }
            }
        }
        Report(done, itemTotal, itemDone);
    }

    void Report(std::uint64_t done, std::uint64_t itemTotal, std::uint64_t itemDone) {
        reported_ = std::max(reported_, done);
        progress_.Report(std::max(total_, reported_), reported_, itemTotal, itemDone);
    }

    void FinishRun(std::size_t index, Outcome outcome) {
        Finish(index,
               BatchOutcome{items_[index].source, items_[index].target, std::move(outcome), false});
    }

    void Finish(std::size_t index, BatchOutcome outcome) {
        finishedBytes_ += sizes_[index];
        if (outcome.outcome && outcome.outcome->cause == Cause::Stopped) {
            stopped_ = true;
            stop_.store(true);
        }
        lastSize_ = sizes_[index];
        outcomes_[index] = std::move(outcome);
        progress_.ItemFinished(index, *outcomes_[index]);
        ReportNow();
    }

    const std::vector<BatchItem>& items_;
    std::string_view password_;
    const BatchSettings& settings_;
    BatchProgress& progress_;
    std::vector<std::optional<BatchOutcome>> outcomes_;
    std::vector<std::uint64_t> sizes_;
    std::uint64_t total_ = 0;
    std::uint64_t finishedBytes_ = 0;
    std::uint64_t reported_ = 0;
    std::uint64_t lastSize_ = 0; // of the item finished last
    std::array<Lane, Lanes> lanes_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::atomic<bool> stop_{false};
    bool stopped_ = false;
};

} // namespace

std::size_t BatchResult::Failed() const {
    return static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const BatchOutcome& o) {
            return o.outcome && o.outcome->cause != Cause::Stopped;
        }));
}

std::size_t BatchResult::Done() const {
    return static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(),
                      [](const BatchOutcome& o) { return !o.outcome && !o.skipped; }));
}

std::vector<BatchItem> ItemsInto(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& folder, BatchOperation operation,
                                 FileFormat format) {
    std::vector<BatchItem> items;
    items.reserve(sources.size());
    for (const auto& source : sources) {
        const std::filesystem::path name =
            operation == BatchOperation::Decrypt
                ? DecryptedName(source)
                : EncryptedName(source, format, format == FileFormat::Age && IsFolder(source));
        items.push_back({source, folder / name.filename()});
    }
    return items;
}

BatchResult RunBatch(const std::vector<BatchItem>& items, std::string_view password,
                     const BatchSettings& settings, const ExistingTarget& existing,
                     BatchProgress& progress) {
    BatchRun run(items, password, settings, progress);
    const bool overlap = MayOverlap(items, settings);
    const bool mayReplace = settings.encrypt.files.replaceTarget;
    std::optional<bool> replaceAll;        // set by ReplaceAll or SkipAll
    std::set<std::filesystem::path> taken; // the targets of the runs started
    for (std::size_t index = 0; index < items.size(); ++index) {
        const BatchItem& item = items[index];
        if (run.StopRequested()) {
            break;
        }
        if (!taken.insert(item.target.lexically_normal()).second) {
            // Two sources with one result name: the first one's run alone may make it.
            run.Record(index, {item.source, item.target, Failure{Cause::TargetExists, item.target},
                               false});
            continue;
        }
        bool replace = mayReplace;
        if (!mayReplace && existing && Exists(item.target)) {
            ExistingChoice choice = ExistingChoice::Skip;
            if (replaceAll) {
                choice = *replaceAll ? ExistingChoice::Replace : ExistingChoice::Skip;
            } else {
                run.WaitForAll(); // answers come in the order of the items
                choice = existing(item.target);
            }
            if (choice == ExistingChoice::Stop) {
                run.WaitForAll();
                BatchResult result = run.Take();
                result.stopped = true;
                return result;
            }
            if (choice == ExistingChoice::ReplaceAll || choice == ExistingChoice::SkipAll) {
                replaceAll = choice == ExistingChoice::ReplaceAll;
            }
            replace = choice == ExistingChoice::Replace || choice == ExistingChoice::ReplaceAll;
            if (!replace) {
                run.Record(index, {item.source, item.target, std::nullopt, true});
                continue;
            }
        }
        // Pipes and devices are read on the caller's thread, where a signal ends a wait.
        run.Start(index, replace, overlap && IsRegularFile(item.source));
    }
    return run.Take();
}

} // namespace CryptMod

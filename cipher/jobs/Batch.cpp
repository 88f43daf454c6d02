#include "cipher/jobs/Batch.h"
#include "cipher/core/LocalFiles.h"

#include "cipher/archive/TarWriter.h"
#include "cipher/core/HelperThread.h"
#include "cipher/core/KeptMemory.h"
#include "cipher/digits/DigitLines.h"
#include "cipher/digits/LineTables.h"
#include "cipher/jobs/ResultName.h"
#include "cipher/jobs/RunItem.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/run/SafeOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace CryptMod {
namespace {

// Queued items the caller keeps ahead of the runs: enough that the helper finds the next
// one waiting, few enough that each target is looked at just before its run.
constexpr std::size_t Ahead = 4;
// How often the caller's thread passes on progress and asks whether to stop while it
// waits for the helper's run.
constexpr auto PumpInterval = std::chrono::milliseconds(50);

enum class SourceKind { RegularFile, Folder, Other };

// What a source is and how many bytes it holds, looked at once for the whole batch.
struct SourceLook {
    SourceKind kind = SourceKind::Other;
    std::uint64_t size = 0;
};

SourceLook LookAtSource(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        return {SourceKind::Folder, archive::ContentSize(path)};
    }
    if (std::filesystem::is_regular_file(status)) {
        const auto size = std::filesystem::file_size(path, ec);
        return {SourceKind::RegularFile, ec ? 0 : size};
    }
    return {};
}

bool IsFolderPath(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Whether runs may go on side by side: never where one may run scrypt (a passphrase of
// the age format), whose 256 MiB at the default work factor are enough once.
bool MayOverlap(const std::vector<BatchItem>& items, const BatchSettings& settings) {
    if (settings.operation == Operation::Encrypt) {
        return settings.encrypt.format == FileFormat::DigitLines ||
               !settings.encrypt.recipients.empty();
    }
    const bool keys = settings.decrypt.WithKeys();
    return std::ranges::all_of(items, [keys](const BatchItem& item) {
        if (item.refused || (keys && item.withKeys)) {
            return true;
        }
        if (item.ageSource) {
            return !*item.ageSource;
        }
        // A stream (a FIFO) is read once, by its own run: looking at it here would
        // take its first bytes from the run, and wait for them without a way to stop.
        std::error_code ec;
        return std::filesystem::is_regular_file(item.source, ec) &&
               DetectFileFormat(item.source) == DetectedFormat::DigitLines;
    });
}

// The helper's run: its progress kept for the caller to pass on, its stop asked through
// the caller.
class LaneProgress final : public ProgressReporter {
public:
    explicit LaneProgress(const std::atomic<bool>& stop) : stop_(stop) {}
    void Report(std::uint64_t, std::uint64_t done) override { done_.store(done); }
    bool StopRequested() override { return stop_.load(); }
    std::uint64_t Done() const { return done_.load(); }
    void Reset() { done_.store(0); }

private:
    const std::atomic<bool>& stop_;
    std::atomic<std::uint64_t> done_{0};
};

// A run on the caller's thread: its reports and its questions go to the batch.
class CallerProgress final : public ProgressReporter {
public:
    CallerProgress(std::function<void(std::uint64_t)> report, std::function<bool()> stop)
        : report_(std::move(report)), stop_(std::move(stop)) {}
    void Report(std::uint64_t, std::uint64_t done) override { report_(done); }
    bool StopRequested() override { return stop_(); }

private:
    std::function<void(std::uint64_t)> report_;
    std::function<bool()> stop_;
};

// Regular files' runs go on side by side: the caller's thread and one helper thread take
// the queued items in turn, each the next one, and run them back to back. The caller
// queues them (and asks about existing targets) in order, and passes on what both runs
// did: items started, finished, and the bytes read.
class BatchRun {
public:
    BatchRun(const std::vector<BatchItem>& items, std::string_view password,
             const BatchSettings& settings, BatchProgress& progress)
        : items_(items), password_(password), settings_(settings), progress_(progress),
          looks_(items.size()), outcomes_(items.size()), results_(items.size()),
          queue_(items.size()) {
        // Every new result follows one mask; reading it is not worth a file's time.
        settings_.encrypt.files.creationMask = CurrentCreationMask();
        // Digit lines: the password's tables cost more than a small file's run; built once
        // for all of them, wiped when the batch ends.
        const bool digitLines = settings.operation == Operation::Encrypt
                                    ? settings.encrypt.format == FileFormat::DigitLines
                                    : !password.empty();
        SecretText codes;
        if (digitLines && !digits::PasswordCodes(password, codes)) {
            digitTables_ = std::make_unique<PasswordTables>(codes.view());
            settings_.encrypt.digitTables = digitTables_.get();
            settings_.decrypt.digitTables = digitTables_.get();
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            looks_[i] = items[i].regularSize
                            ? SourceLook{SourceKind::RegularFile, *items[i].regularSize}
                            : LookAtSource(items[i].source);
            total_ += looks_[i].size;
        }
    }
    ~BatchRun() {
        WaitForAll();
        EndHelper();
    }
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    bool IsRegularFile(std::size_t index) const {
        return looks_[index].kind == SourceKind::RegularFile;
    }

    // Item `index` is done without a run (skipped, or refused before one): in its turn
    // among the items queued before it.
    void Record(std::size_t index, BatchOutcome outcome) {
        {
            const std::lock_guard lock(mutex_);
            if (claimed_ < queued_ || helperIndex_) {
                queue_[queued_++] = {index, false, std::move(outcome)};
                work_.notify_one();
                return;
            }
        }
        PassOn(); // the items before it started first
        progress_.ItemStarted(index, items_.size(), items_[index]);
        Finish(index, std::move(outcome));
    }

    // Runs item `index`, beside the other runs where it may; not at all once the batch is
    // asked to stop.
    void Start(std::size_t index, bool replace, bool beside) {
        if (beside && HelperStarted()) {
            {
                const std::lock_guard lock(mutex_);
                queue_[queued_++] = {index, replace, std::nullopt};
            }
            work_.notify_one();
            // The caller takes its share once enough items wait.
            while (Backlog() >= Ahead && RunNextHere()) {
            }
            return;
        }
        WaitForAll();
        // The runs before may have ended in a stop, or it was asked meanwhile.
        if (StopRequested()) {
            return;
        }
        progress_.ItemStarted(index, items_.size(), items_[index]);
        Finish(index, RunHere(index, replace));
    }

    // Runs what is queued and passes on progress until every run has ended.
    void WaitForAll() {
        for (;;) {
            while (RunNextHere()) {
            }
            {
                std::unique_lock lock(mutex_);
                const auto idle = [this] {
                    return !helperIndex_ && (claimed_ == queued_ || stop_.load());
                };
                if (idle() && finished_.empty()) {
                    return;
                }
                if (!idle()) {
                    callerWaiting_ = true;
                    changed_.wait_for(lock, PumpInterval, [this, &idle] {
                        return idle() || (claimed_ < queued_ && !stop_.load());
                    });
                    callerWaiting_ = false;
                }
            }
            PassOn();
            ReportNow();
            StopRequested();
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
    struct Queued {
        std::size_t index = 0;
        bool replace = false;
        std::optional<BatchOutcome> done; // set: recorded without a run
    };

    bool HelperStarted() {
        if (!helper_.joinable() && !helperFailed_) {
            try {
                helper_ = StartThreadWithoutSignals([this] { Serve(); });
            } catch (const std::system_error&) {
                helperFailed_ = true; // every run on the caller's thread instead
            }
        }
        return helper_.joinable();
    }

    void EndHelper() {
        if (helper_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                quit_ = true;
            }
            work_.notify_all();
            helper_.join();
        }
    }

    std::size_t Backlog() {
        const std::lock_guard lock(mutex_);
        return queued_ - claimed_;
    }

    // The helper: the next queued item, again and again, until the batch ends.
    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return quit_ || (claimed_ < queued_ && !stop_.load()); });
            if (quit_) {
                return;
            }
            Queued& next = queue_[claimed_++];
            const std::size_t index = next.index;
            if (next.done) {
                results_[index] = std::move(*next.done);
            } else {
                helperIndex_ = index;
                helperProgress_.Reset();
                lock.unlock();
                std::vector<std::filesystem::path> leftOut;
                const CryptMod::Result run = RunItem(items_[index], password_, settings_,
                                                     next.replace, helperProgress_, leftOut);
                lock.lock();
                helperIndex_.reset();
                results_[index] = Ended(index, run, std::move(leftOut));
                if (!run && run.failure().cause == Cause::Stopped) {
                    stop_.store(true);
                }
            }
            finished_.push_back(index);
            if (callerWaiting_) {
                changed_.notify_one();
            }
        }
    }

    // Takes the next queued item and runs it here; false when none is left to run.
    bool RunNextHere() {
        if (StopRequested()) {
            return false;
        }
        Queued next;
        {
            const std::lock_guard lock(mutex_);
            if (claimed_ == queued_) {
                return false;
            }
            next = std::move(queue_[claimed_++]);
        }
        PassOn(); // its start among the others
        if (next.done) {
            Finish(next.index, std::move(*next.done));
        } else {
            Finish(next.index, RunHere(next.index, next.replace));
        }
        return true;
    }

    BatchOutcome RunHere(std::size_t index, bool replace) {
        callerIndex_ = index;
        callerDone_ = 0;
        lastPassedOn_ = std::chrono::steady_clock::now();
        CallerProgress itemProgress(
            [this](std::uint64_t done) {
                callerDone_ = done;
                // Reported at the pace of a long run, not at every hundredth of a short one.
                const auto now = std::chrono::steady_clock::now();
                if (now - lastPassedOn_ >= PumpInterval) {
                    lastPassedOn_ = now;
                    PassOn();
                    ReportNow();
                }
            },
            [this] { return StopRequested(); });
        std::vector<std::filesystem::path> leftOut;
        const CryptMod::Result run =
            RunItem(items_[index], password_, settings_, replace, itemProgress, leftOut);
        callerIndex_.reset();
        return Ended(index, run, std::move(leftOut));
    }

    BatchOutcome Ended(std::size_t index, const CryptMod::Result& run,
                       std::vector<std::filesystem::path> leftOut) const {
        return {items_[index].source, items_[index].target, run ? Fault() : Fault(run.failure()),
                false, std::move(leftOut)};
    }

    // Passes on the starts and ends of the helper's items (and of items recorded through
    // the queue) since the last time.
    void PassOn() {
        std::size_t claimed = 0;
        {
            const std::lock_guard lock(mutex_);
            claimed = claimed_;
            passing_.swap(finished_);
        }
        for (; announced_ < claimed; ++announced_) {
            const std::size_t index = queue_[announced_].index;
            progress_.ItemStarted(index, items_.size(), items_[index]);
        }
        for (const std::size_t index : passing_) {
            Finish(index, std::move(results_[index]));
        }
        passing_.clear();
    }

    // The bytes of the runs finished and of those under way, never fewer than before.
    void ReportNow() {
        std::uint64_t done = finishedBytes_;
        std::uint64_t itemTotal = lastSize_;
        std::uint64_t itemDone = lastSize_;
        std::optional<std::size_t> latest;
        const auto add = [&](std::size_t index, std::uint64_t runDone) {
            const std::uint64_t itemBytes = std::min(runDone, looks_[index].size);
            done += itemBytes;
            if (!latest || index > *latest) {
                latest = index;
                itemTotal = looks_[index].size;
                itemDone = itemBytes;
            }
        };
        {
            const std::lock_guard lock(mutex_);
            if (helperIndex_) {
                add(*helperIndex_, helperProgress_.Done());
            }
        }
        if (callerIndex_) {
            add(*callerIndex_, callerDone_);
        }
        reported_ = std::max(reported_, done);
        progress_.Report(std::max(total_, reported_), reported_, itemTotal, itemDone);
    }

    void Finish(std::size_t index, BatchOutcome outcome) {
        finishedBytes_ += looks_[index].size;
        if (outcome.fault && outcome.fault->cause == Cause::Stopped) {
            stopped_ = true;
            stop_.store(true);
        }
        lastSize_ = looks_[index].size;
        outcomes_[index] = std::move(outcome);
        progress_.ItemFinished(index, *outcomes_[index]);
        ReportNow();
    }

    const std::vector<BatchItem>& items_;
    std::string_view password_;
    std::unique_ptr<const PasswordTables> digitTables_;
    BatchSettings settings_;
    BatchProgress& progress_;
    std::vector<SourceLook> looks_;
    std::vector<std::optional<BatchOutcome>> outcomes_;
    std::uint64_t total_ = 0;
    // The caller's own.
    std::uint64_t finishedBytes_ = 0;
    std::uint64_t reported_ = 0;
    std::uint64_t lastSize_ = 0; // of the item finished last
    std::size_t announced_ = 0;  // queued items whose start was passed on
    std::optional<std::size_t> callerIndex_;
    std::uint64_t callerDone_ = 0;
    std::chrono::steady_clock::time_point lastPassedOn_;
    std::vector<std::size_t> passing_;
    bool stopped_ = false;
    bool helperFailed_ = false;
    // Shared with the helper, under mutex_: the queue (filled by the caller, taken from by
    // both), the helper's item and the items it finished, with their outcomes.
    std::mutex mutex_;
    std::condition_variable work_;    // the helper waits for an item
    std::condition_variable changed_; // the caller waits for the helper
    std::vector<BatchOutcome> results_;
    std::vector<Queued> queue_;
    std::size_t queued_ = 0;
    std::size_t claimed_ = 0;
    std::optional<std::size_t> helperIndex_;
    std::vector<std::size_t> finished_;
    bool callerWaiting_ = false;
    bool quit_ = false;
    std::atomic<bool> stop_{false};
    LaneProgress helperProgress_{stop_};
    std::thread helper_;
};

} // namespace

std::size_t BatchResult::Failed() const {
    return static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const BatchOutcome& o) {
            return o.fault && o.fault->cause != Cause::Stopped;
        }));
}

std::size_t BatchResult::Done() const {
    return static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(),
                      [](const BatchOutcome& o) { return !o.fault && !o.skipped; }));
}

std::vector<BatchItem> ItemsInto(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& folder, Operation operation,
                                 FileFormat format) {
    std::vector<BatchItem> items;
    items.reserve(sources.size());
    for (const auto& source : sources) {
        const bool packed =
            operation == Operation::Encrypt && format == FileFormat::Age && IsFolderPath(source);
        items.push_back({source, ResultInto(folder, source, operation, format, packed),
                         packed ? ItemKind::Folder : ItemKind::File});
    }
    return items;
}

BatchResult RunBatch(const std::vector<BatchItem>& items, std::string_view password,
                     const BatchSettings& settings, const ExistingTarget& existing,
                     BatchProgress& progress) {
    KeepFreedMemoryForNextRuns();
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
        if (item.refused) {
            run.Record(index, {item.source, item.target, item.refused, false});
            continue;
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
        run.Start(index, replace, overlap && run.IsRegularFile(index));
    }
    return run.Take();
}

} // namespace CryptMod

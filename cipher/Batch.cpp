#include "cipher/Batch.h"

#include "cipher/FolderCipher.h"
#include "cipher/ResultName.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace CryptMod {
namespace {

bool IsFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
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

// One item's progress, seen by the batch as a part of the whole.
class ItemProgress final : public ProgressReporter {
public:
    ItemProgress(BatchProgress& batch, std::uint64_t total, std::uint64_t before)
        : batch_(batch), total_(total), before_(before) {}

    void Report(std::uint64_t total, std::uint64_t done) override {
        done_ = done;
        batch_.Report(std::max(total_, before_ + done), before_ + done, total, done);
    }
    bool StopRequested() override { return batch_.StopRequested(); }
    std::uint64_t Done() const { return done_; }

private:
    BatchProgress& batch_;
    std::uint64_t total_;
    std::uint64_t before_;
    std::uint64_t done_ = 0;
};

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
    BatchResult result;
    std::uint64_t total = 0;
    for (const auto& item : items) {
        total += SizeOf(item.source);
    }
    const bool mayReplace = settings.encrypt.files.replaceTarget;
    std::optional<bool> replaceAll; // set by ReplaceAll or SkipAll
    std::set<std::filesystem::path> made;
    std::uint64_t before = 0;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const BatchItem& item = items[index];
        if (progress.StopRequested()) {
            result.stopped = true;
            break;
        }
        BatchOutcome outcome{item.source, item.target, std::nullopt, false};
        const std::uint64_t size = SizeOf(item.source);
        bool replace = mayReplace;
        if (made.contains(item.target.lexically_normal())) {
            // Two sources with one result name: the first one's result stays.
            outcome.outcome = Failure{Cause::TargetExists, item.target};
        } else if (!mayReplace && existing && Exists(item.target)) {
            ExistingChoice choice = ExistingChoice::Skip;
            if (replaceAll) {
                choice = *replaceAll ? ExistingChoice::Replace : ExistingChoice::Skip;
            } else {
                choice = existing(item.target);
            }
            if (choice == ExistingChoice::Stop) {
                result.stopped = true;
                break;
            }
            if (choice == ExistingChoice::ReplaceAll || choice == ExistingChoice::SkipAll) {
                replaceAll = choice == ExistingChoice::ReplaceAll;
            }
            replace = choice == ExistingChoice::Replace || choice == ExistingChoice::ReplaceAll;
            outcome.skipped = !replace;
        }
        progress.ItemStarted(index, items.size(), item);
        if (!outcome.outcome && !outcome.skipped) {
            ItemProgress itemProgress(progress, total, before);
            const Result run = RunItem(item, password, settings, replace, itemProgress);
            if (!run) {
                outcome.outcome = run.failure();
            } else {
                made.insert(item.target.lexically_normal());
            }
        }
        before += size;
        result.outcomes.push_back(outcome);
        progress.ItemFinished(index, result.outcomes.back());
        if (outcome.outcome && outcome.outcome->cause == Cause::Stopped) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

} // namespace CryptMod

/*
 * Turns a Preflight plan into batch items and settings. It then either passes them to RunBatch or,
 * for one source without `into`, runs that item on the caller's thread, reported as item 0 of 1.
 * What to do with an existing result is a callback built from the job's answers, set only when the
 * job runs as answered.
 */
#include "cipher/jobs/RunJob.h"

#include "cipher/jobs/RunItem.h"

namespace CryptMod {
namespace {

BatchSettings SettingsOf(const Job& job, const JobKeys& keys) {
    BatchSettings settings;
    settings.operation = job.operation;
    FileOptions files;
    // The encrypt and decrypt settings get the same file options, and the single-item path below
    // reads its replace flag from the encrypt copy.
    files.replaceTarget = job.existing == ExistingResults::Replace;
    files.dashIsStandardStream = job.dashIsStandardStream;
    settings.encrypt.files = files;
    settings.decrypt.files = files;
    settings.encrypt.format = job.format;
    settings.encrypt.armor = job.armor;
    settings.encrypt.workFactor = job.workFactor;
    settings.encrypt.recipients = keys.Recipients();
    settings.decrypt.identities = keys.Identities();
    return settings;
}

BatchItem ItemOf(const PlannedItem& planned) {
    // Preflight read the first bytes of each regular file it was to decrypt.
    const auto ageSource =
        planned.regularSize ? std::optional<bool>(planned.ageSource) : std::nullopt;
    return {planned.source,  planned.target,      planned.kind, planned.need == ItemNeed::Keys,
            planned.refused, planned.regularSize, ageSource};
}

} // namespace

BatchResult RunJob(const Job& job, const Plan& plan, const JobKeys& keys, std::string_view password,
                   BatchProgress& progress) {
    const BatchSettings settings = SettingsOf(job, keys);
    std::vector<BatchItem> items;
    items.reserve(plan.items.size());
    for (const PlannedItem& planned : plan.items) {
        items.push_back(ItemOf(planned));
    }
    // Results asked about take their answers; one that appeared since was not asked
    // about, and is kept.
    ExistingTarget existing;
    if (job.existing == ExistingResults::AsAnswered) {
        existing = [&job](const std::filesystem::path& target) {
            const auto asked = job.answers.find(target);
            // A target missing from the answers, or answered false, is skipped.
            return asked != job.answers.end() && asked->second ? ExistingChoice::Replace
                                                               : ExistingChoice::Skip;
        };
    }
    if (job.into || items.size() != 1) {
        return RunBatch(items, password, settings, existing, progress);
    }

    const BatchItem& item = items.front();
    BatchResult result;
    progress.ItemStarted(0, 1, item);
    // A refused item carries its refusal as the fault and is neither run nor skipped.
    BatchOutcome outcome{item.source, item.target, item.refused, false};
    if (!item.refused) {
        bool replace = settings.encrypt.files.replaceTarget;
        // The callback is asked only when preflight saw a result already there. Otherwise the
        // job's replace flag stands.
        if (existing && plan.items.front().targetExists) {
            replace = existing(item.target) == ExistingChoice::Replace;
            outcome.skipped = !replace;
        }
        if (!outcome.skipped) {
            ItemProgress itemProgress(progress);
            const Result run =
                RunItem(item, password, settings, replace, itemProgress, outcome.leftOut);
            if (!run) {
                outcome.fault = run.failure();
            }
        }
    }
    // Only a stop marks the whole result stopped. Any other failure stays in the item's outcome.
    result.stopped = outcome.fault && outcome.fault->cause == Cause::Stopped;
    progress.ItemFinished(0, outcome);
    result.outcomes.push_back(std::move(outcome));
    return result;
}

} // namespace CryptMod

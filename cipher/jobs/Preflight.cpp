#include "cipher/jobs/Preflight.h"

#include "cipher/age/RecipientsFile.h"
#include "cipher/core/HelperThread.h"
#include "cipher/jobs/FileLook.h"
#include "cipher/jobs/ResultName.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/run/TargetPath.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace CryptMod {
namespace {

// Runs work(0) to work(count - 1), the second half on a helper thread where there are
// enough items to be worth one: a thousand sources are a thousand waits for the system.
void ForEachOnTwoThreads(std::size_t count, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t WorthAThread = 64;
    std::size_t half = count;
    std::thread helper;
    if (count >= WorthAThread) {
        half = count / 2;
        try {
            helper = StartThreadWithoutSignals([&work, half, count] {
                for (std::size_t i = half; i < count; ++i) {
                    work(i);
                }
            });
        } catch (const std::system_error&) {
            half = count; // all of it here
        }
    }
    for (std::size_t i = 0; i < half; ++i) {
        work(i);
    }
    if (helper.joinable()) {
        helper.join();
    }
}

// The files a job reads besides its sources: the password file and the key files.
std::vector<std::filesystem::path> KeyInputs(const Job& job) {
    std::vector<std::filesystem::path> inputs(job.identityFiles);
    inputs.insert(inputs.end(), job.recipientsFiles.begin(), job.recipientsFiles.end());
    inputs.insert(inputs.end(), job.ownKeyFiles.begin(), job.ownKeyFiles.end());
    if (job.passwordFile) {
        inputs.push_back(*job.passwordFile);
    }
    return inputs;
}

bool IsDash(const Job& job, const std::filesystem::path& path) {
    return job.dashIsStandardStream && path == "-";
}

// A path as one result is told from another: absolute (from `folder`, the working
// folder), without "." and "..".
std::filesystem::path Normal(const std::filesystem::path& path,
                             const std::filesystem::path& folder) {
    return (path.is_absolute() ? path : folder / path).lexically_normal();
}

// Faults of the whole job that its words alone show.
Fault WordsProblem(const Job& job) {
    for (std::size_t i = 0; i < job.recipients.size(); ++i) {
        if (auto problem = age::RecipientProblem(job.recipients[i])) {
            problem->position = i + 1;
            return problem;
        }
    }
    const auto inputs = KeyInputs(job);
    const bool readsInput =
        std::ranges::any_of(job.sources, [&](const auto& s) { return IsDash(job, s); }) ||
        std::ranges::any_of(inputs, [&](const auto& i) { return IsDash(job, i); });
    if (job.standardInputClosed && readsInput) {
        return Failure{Cause::InputClosed, "-"};
    }
    const bool toStandardOutput = !job.into && IsDash(job, job.target);
    if (job.standardOutputClosed && toStandardOutput) {
        return Failure{Cause::OutputClosed, "-"};
    }
    // Binary ciphertext on a terminal would garble it and help nobody.
    if (job.Encrypting() && job.format == FileFormat::Age && !job.armor && toStandardOutput &&
        StandardOutputIsTerminal()) {
        return Failure{Cause::BinaryToTerminal, "-"};
    }
    if (job.into) {
        std::error_code ec;
        const auto status = std::filesystem::status(*job.into, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return Failure{Cause::IntoUnreachable, *job.into, ec.value()};
        }
        if (!std::filesystem::exists(status)) {
            return Failure{Cause::IntoMissing, *job.into};
        }
        if (!std::filesystem::is_directory(status)) {
            return Failure{Cause::IntoNotFolder, *job.into};
        }
    }
    return std::nullopt;
}

// What one source is and what it needs; refused when it cannot be a source of this job.
void PlanSource(const Job& job, const FileLook& look, PlannedItem& item) {
    if (job.Encrypting()) {
        item.need = job.ToKeys() ? ItemNeed::Keys : ItemNeed::Password;
    } else {
        item.kind = job.unpack ? ItemKind::Unpack : ItemKind::File;
        item.need = job.identityFiles.empty() ? ItemNeed::Password : ItemNeed::Keys;
    }
    if (IsDash(job, item.source)) {
        return; // standard input: what it holds shows as it is read
    }
    if (!look.there) {
        item.refused = Failure{Cause::OpenSource, item.source, look.error};
        return;
    }
    if (look.folder) {
        // A folder is packed into a tar archive, which only the age format holds.
        if (!job.Encrypting()) {
            item.refused = Failure{Cause::SourceIsDir, item.source, EISDIR};
        } else {
            item.kind = ItemKind::Folder;
            if (job.format != FileFormat::Age) {
                item.refused = Failure{Cause::FolderNeedsAge, item.source};
            }
        }
        return;
    }
    if (const int error = ReadableError(item.source, look)) {
        item.refused = Failure{Cause::OpenSource, item.source, error};
        return;
    }
    if (look.regular) {
        item.regularSize = look.size;
    }
    if (!job.Encrypting() && look.regular) {
        const DetectedFormat format = DetectFileFormat(item.source);
        item.ageSource =
            format == DetectedFormat::AgeBinary || format == DetectedFormat::AgeArmored;
        if (item.ageSource) {
            item.need = OpensOnlyWithKeys(item.source) ? ItemNeed::Keys : ItemNeed::Password;
        } else if (item.kind == ItemKind::Unpack) {
            // Only an age file holds an archive: refused before anything is asked for.
            item.refused = Failure{Cause::UnpackNotAge, item.source};
        } else {
            item.need = ItemNeed::Password;
        }
    }
}

// What is at the result's place, and whether the job may put its result there: false
// when nothing is there. folderProblem: of the folder every result of the job goes into,
// where there is one.
bool PlanTarget(const Job& job, PlannedItem& item, std::optional<int> folderProblem) {
    if (item.refused) {
        return false;
    }
    if (item.kind == ItemKind::Unpack) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(item.target, ec))) {
            item.refused = Failure{Cause::UnpackFolderExists, item.target};
        }
        return false;
    }
    FileOptions files;
    files.dashIsStandardStream = job.dashIsStandardStream;
    files.replaceTarget = job.existing != ExistingResults::Refuse;
    const TargetLook look = LookAtTarget(item.target, files, folderProblem);
    const bool there = look.error != 0 || look.kind != TargetKind::Missing;
    item.targetExists = look.error == 0 && look.kind != TargetKind::Missing &&
                        look.kind != TargetKind::StandardOutput;
    if (job.existing == ExistingResults::AsAnswered && item.targetExists) {
        // Asked about; a "no" keeps it and skips the item, which is no fault.
        const auto answer = job.answers.find(item.target);
        if (answer != job.answers.end() && !answer->second) {
            return there;
        }
    }
    item.refused = CheckLook(look, item.target, files);
    return there;
}

} // namespace

bool Plan::NeedsPassword() const {
    return std::ranges::any_of(items, [](const PlannedItem& item) {
        return !item.refused && item.need == ItemNeed::Password;
    });
}

bool Plan::NeedsKeys() const {
    return std::ranges::any_of(items, [](const PlannedItem& item) {
        return !item.refused && item.need == ItemNeed::Keys;
    });
}

std::size_t Plan::Runnable() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(items, [](const PlannedItem& item) { return !item.refused; }));
}

const Failure* Plan::Blocked() const {
    if (items.empty() || Runnable() > 0) {
        return nullptr;
    }
    return &*items.front().refused;
}

Result Preflight(const Job& job, Plan& plan) {
    plan = {};
    if (job.sources.empty() || (job.sources.size() > 1 && !job.into)) {
        return Failure{Cause::OpenSource};
    }
    if (auto problem = WordsProblem(job)) {
        return *problem;
    }
    const auto inputs = KeyInputs(job);
    std::vector<FileLook> inputLooks;
    for (const auto& input : inputs) {
        inputLooks.push_back(LookAtPath(input, job.dashIsStandardStream, true));
    }
    std::vector<FileLook> sourceLooks(job.sources.size());
    ForEachOnTwoThreads(job.sources.size(), [&](std::size_t i) {
        sourceLooks[i] = LookAtPath(job.sources[i], job.dashIsStandardStream, true);
    });
    // A stream reads once: named twice, the second reading would find nothing.
    for (std::size_t i = 0; i < job.sources.size(); ++i) {
        if (!sourceLooks[i].there || sourceLooks[i].regular || sourceLooks[i].folder) {
            continue;
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (sourceLooks[i].SameFileAs(sourceLooks[k])) {
                return Failure{Cause::InputTwice, job.sources[i]};
            }
        }
    }

    // A key file that cannot be read is said before anything else is asked or read.
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (IsDash(job, inputs[k]) || (job.passwordFile && inputs[k] == *job.passwordFile)) {
            continue; // the password file is the face's to read
        }
        const bool recipients =
            std::ranges::find(job.recipientsFiles, inputs[k]) != job.recipientsFiles.end();
        const Cause cause = recipients ? Cause::RecipientsFileOpen : Cause::IdentityFile;
        const int error = !inputLooks[k].there   ? inputLooks[k].error
                          : inputLooks[k].folder ? EISDIR
                                                 : ReadableError(inputs[k], inputLooks[k]);
        if (error != 0) {
            return Failure{cause, inputs[k], error};
        }
    }

    // Each source by its name and, where it is a file, by which file it is: a result must
    // be none of them.
    std::map<std::filesystem::path, std::size_t> sourceNames;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> sourceFiles;
    std::error_code ec;
    const std::filesystem::path workingFolder = std::filesystem::current_path(ec);
    for (std::size_t i = 0; i < job.sources.size(); ++i) {
        sourceNames.emplace(Normal(job.sources[i], workingFolder), i);
        if (sourceLooks[i].there && sourceLooks[i].regular) {
            sourceFiles.emplace(std::pair{sourceLooks[i].device, sourceLooks[i].inode}, i);
        }
    }

    // Every result of an `into` job goes into one folder: looked at once.
    const std::optional<int> intoProblem =
        job.into ? std::optional<int>(FolderProblem(*job.into)) : std::nullopt;
    // What each source is and needs, its result's name and what is at its place: looked at
    // item by item, each on its own.
    std::vector<PlannedItem> items(job.sources.size());
    std::vector<FileLook> targetLooks(job.sources.size());
    ForEachOnTwoThreads(job.sources.size(), [&](std::size_t i) {
        PlannedItem& item = items[i];
        item.source = job.sources[i];
        PlanSource(job, sourceLooks[i], item);
        item.target = job.into ? ResultInto(*job.into, item.source, job.operation, job.format,
                                            item.kind == ItemKind::Folder)
                               : job.target;
        for (std::size_t k = 0; k < inputs.size() && !item.refused; ++k) {
            if (sourceLooks[i].SameFileAs(inputLooks[k])) {
                item.refused = Failure{Cause::SourceIsKeyFile, inputs[k]};
            }
        }
        // Which file the result would replace, where one is there.
        if (PlanTarget(job, item, intoProblem)) {
            targetLooks[i] = LookAtPath(item.target, IsDash(job, item.target), false);
        }
    });

    // The format is the job's choice, not one source's fault: a folder it cannot hold
    // refuses the whole job, before any other source is written in that format.
    for (const PlannedItem& item : items) {
        if (item.refused && item.refused->cause == Cause::FolderNeedsAge) {
            return *item.refused;
        }
    }
    // Then how the items meet: in their order.
    std::map<std::filesystem::path, std::size_t> results; // normal result -> item
    for (std::size_t i = 0; i < job.sources.size(); ++i) {
        PlannedItem& item = items[i];
        // Two sources with one result: the second would replace the first one's result.
        const auto [taken, fresh] = results.emplace(Normal(item.target, workingFolder), i);
        if (!fresh) {
            return Failure{Cause::DuplicateTarget,    item.source, 0, 0, item.target.string(),
                           job.sources[taken->second]};
        }
        const FileLook& target = targetLooks[i];
        if (!item.refused && target.regular) {
            for (const FileLook& input : inputLooks) {
                if (target.SameFileAs(input)) {
                    item.refused = Failure{Cause::TargetIsKeyFile, item.target};
                }
            }
            if (!item.refused && target.SameFileAs(sourceLooks[i])) {
                item.refused = Failure{Cause::SameFile, item.target};
            }
        }
        // A result in place of another source of the job would be read after it was
        // replaced, or replace it before it was read.
        if (target.regular || !target.there) {
            std::optional<std::size_t> other;
            if (const auto named = sourceNames.find(taken->first); named != sourceNames.end()) {
                other = named->second;
            } else if (const auto same = sourceFiles.find({target.device, target.inode});
                       target.there && same != sourceFiles.end()) {
                other = same->second;
            }
            if (other && *other != i) {
                return Failure{Cause::TargetIsSource, item.target, 0, 0, {}, job.sources[*other]};
            }
        }
        plan.items.push_back(std::move(item));
    }
    return Result();
}

void RefuseWhatCannotOpen(Plan& plan, bool passwordGiven, bool keysGiven) {
    for (PlannedItem& item : plan.items) {
        if (item.refused || item.kind == ItemKind::Folder) {
            continue;
        }
        if (item.need == ItemNeed::Keys && !keysGiven && item.ageSource) {
            item.refused = Failure{Cause::AgeNeedsIdentity, item.source};
        } else if (item.need == ItemNeed::Password && !passwordGiven) {
            item.refused = Failure{item.ageSource ? Cause::AgeNeedsPassphrase : Cause::NotAgeFile,
                                   item.source};
        }
    }
}

} // namespace CryptMod

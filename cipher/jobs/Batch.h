// Several sources, each its own run with its own result: the loop the wizard and
// velmora-cli share. One password (or one choice of keys) serves the whole batch. Each
// item is a whole run of EncryptFile or DecryptFile (EncryptFolder for a folder in the
// age format): a failed item leaves its own target as it was and the batch goes on with
// the next one, so that every item gets its outcome; a stop leaves the results finished
// before it in place, the current targets as they were and the items after them untouched.
//
// Two regular files' runs go on side by side where no run can need scrypt (digit lines,
// or the age format with keys): a small file's run keeps one core busy. The caller's
// thread and one helper thread take the items in turn, each the next one queued, and
// run them back to back. Everything else runs on the caller's thread, one item after
// another. Either way progress and the answers about existing targets are asked on the
// caller's thread only: items start (and existing targets are asked about) in their
// order, and finish as their runs end. Whatever a batch can make once for all its files
// (the digit lines' tables of the password, the file-creation mask) it makes once.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/jobs/Preflight.h"
#include "cipher/run/FileCipher.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace CryptMod {

struct BatchItem {
    std::filesystem::path source;
    std::filesystem::path target;
    ItemKind kind = ItemKind::File;
    // Decrypting: the item takes the settings' identities; else only the password.
    bool withKeys = true;
    Fault refused = {}; // set: not run, it failed so before the batch
    // A regular file's size where the caller looked at it already; else the batch looks.
    std::optional<std::uint64_t> regularSize = {};
    // Decrypting: whether the source is an age file, where the caller read that already;
    // else the batch reads its first bytes to tell.
    std::optional<bool> ageSource = {};
};

// What became of one item.
struct BatchOutcome {
    std::filesystem::path source;
    std::filesystem::path target;
    Fault fault;          // empty: the result is in place (or the item was skipped)
    bool skipped = false; // its target existed and was kept
    // entries of a packed folder that could not be stored (sockets)
    std::vector<std::filesystem::path> leftOut = {};
};

struct BatchResult {
    // One per item run or skipped, in order; items after a stop have none.
    std::vector<BatchOutcome> outcomes;
    bool stopped = false;
    std::size_t Failed() const;
    std::size_t Done() const; // results put in place
};

struct BatchSettings {
    Operation operation = Operation::Encrypt;
    EncryptOptions encrypt = {}; // its files options serve both directions
    DecryptOptions decrypt = {};
};

// The answer about a target that exists already.
enum class ExistingChoice { Replace, Skip, ReplaceAll, SkipAll, Stop };

// Asked for an existing target when the settings give no leave to replace. Empty:
// every such item fails with Cause::TargetExists.
using ExistingTarget = std::function<ExistingChoice(const std::filesystem::path& target)>;

// What a batch reports: which item runs and the bytes of the whole batch.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    // Item `index` (0-based) of `count` starts.
    virtual void ItemStarted(std::size_t index, std::size_t count, const BatchItem& item) = 0;
    // Bytes read of the whole batch: done of total (the sources' sizes as the batch
    // started), and of the latest item under way.
    virtual void Report(std::uint64_t total, std::uint64_t done, std::uint64_t itemTotal,
                        std::uint64_t itemDone) = 0;
    // Item `index` ended; with two runs side by side, not always in the items' order.
    virtual void ItemFinished(std::size_t index, const BatchOutcome& outcome) = 0;
    // Asked often during a run (at least every 50 ms) and between items; true stops the
    // batch: the runs under way stop and leave their targets as they were.
    virtual bool StopRequested() { return false; }
};

// Items for sources whose results go into `folder`, each named as for one file
// (ResultInto); a folder as a source is encrypted as NAME.tar.age.
std::vector<BatchItem> ItemsInto(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& folder, Operation operation,
                                 FileFormat format);

// Runs the items. Of two items with one target only the first is run; the second fails
// with Cause::TargetExists. From then on the process keeps freed memory for its next runs
// (KeepFreedMemoryForNextRuns).
BatchResult RunBatch(const std::vector<BatchItem>& items, std::string_view password,
                     const BatchSettings& settings, const ExistingTarget& existing,
                     BatchProgress& progress);

} // namespace CryptMod

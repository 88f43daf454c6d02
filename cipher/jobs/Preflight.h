// What can be known about a job before any password or passphrase is asked for, and
// before anything is read or written: the result of each source, what each source needs,
// and every refusal that needs no secret.
//
// A fault of the whole job comes back as the Preflight's failure: nothing of it may run
// (an `into` folder that is missing, an identity or recipients file that cannot be read,
// two sources with one result, a result that would
// replace one of the job's sources, standard input used twice, a closed standard stream
// named, binary age output to a terminal, a recipient that is no key). A fault of one
// source is that item's `refused`: the other items may still run (a source that is
// missing, unreadable or a folder where none can be taken, a source or result that is a
// password or key file of the job, a result there already that may not be replaced, a
// source that cannot be opened with what the job gives).
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/jobs/Job.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace CryptMod {

enum class ItemKind {
    File,   // EncryptFile or DecryptFile
    Folder, // encrypting: the folder packed as tar, in the age format
    Unpack, // decrypting: the tar archive inside unpacked into the new folder `target`
};

// What opens a source (decrypting) or seals a result (encrypting).
enum class ItemNeed {
    Password, // digit lines, or age with a passphrase
    Keys,     // age to public keys, or an age file that opens only with keys
};

struct PlannedItem {
    std::filesystem::path source;
    std::filesystem::path target;
    ItemKind kind = ItemKind::File;
    ItemNeed need = ItemNeed::Password;
    bool targetExists = false; // a result is there already (asked about, or replaced)
    bool ageSource = false;    // decrypting: the source is an age file
    // A regular file's size as preflight saw it; nullopt for anything else.
    std::optional<std::uint64_t> regularSize;
    Fault refused; // set: the item does not run, and this says why
};

struct Plan {
    std::vector<PlannedItem> items;

    // Whether an item that will run takes the password, or keys.
    bool NeedsPassword() const;
    bool NeedsKeys() const;
    // Items that will run.
    std::size_t Runnable() const;
    // When no item can run, the first item's refusal (for one source, its own): what ends
    // the job before anything is asked. nullptr when some item may run.
    const Failure* Blocked() const;
};

// Checks the job and plans its items. The plan is complete when it succeeds.
Result Preflight(const Job& job, Plan& plan);

// Decrypting: refuses, before the run, each item that cannot be opened with what the job was given:
// without a password an item that needs one (a digit-line file: NotAgeFile; an age file
// with a passphrase: AgeNeedsPassphrase); without keys an age file for keys only
// (AgeNeedsIdentity).
void RefuseWhatCannotOpen(Plan& plan, bool passwordGiven, bool keysGiven);

} // namespace CryptMod

// How a run treats its files; the same for both directions and both formats.
#pragma once

#include <optional>

namespace CryptMod {

struct FileOptions {
    // An existing regular target may be replaced. Without it a run refuses an existing
    // target, and one that appears while the run goes on is never replaced: the
    // result is put in place only while the name is still free.
    bool replaceTarget = false;
    // "-" names standard input as the source and standard output as the target, the
    // command line's convention; otherwise "-" is a file name like any other.
    bool dashIsStandardStream = false;
    // The file-creation mask a new file's mode follows, read once by a batch for all its
    // runs (CurrentCreationMask()); unset: each run reads the process's own.
    std::optional<unsigned> creationMask;
};

} // namespace CryptMod

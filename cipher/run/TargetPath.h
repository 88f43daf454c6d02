// What a target path names, found out before the source is read: whether a new file
// is made, a file replaced, a FIFO or device written into, or the path refused.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/FileOptions.h"

#include <filesystem>
#include <optional>

namespace CryptMod {

enum class TargetKind {
    Missing,        // nothing there: a new file is made
    RegularFile,    // a file, also through a symbolic link: replaced as a whole
    DanglingLink,   // a symbolic link to nothing: refused, neither followed nor replaced
    Stream,         // a FIFO or a character device (/dev/null): written into, never replaced
    StandardOutput, // "-" under the command line's convention
    Directory,
    Unusable, // a socket, a block device or anything else
};

struct TargetLook {
    TargetKind kind = TargetKind::Missing;
    int error = 0; // set when the path cannot be examined; kind is then meaningless
};

// folderProblem, when given, is FolderProblem() of the target's folder, looked at once by
// a caller with many targets in one folder.
TargetLook LookAtTarget(const std::filesystem::path& target, const FileOptions& options,
                        std::optional<int> folderProblem = std::nullopt);

// The error that keeps a new file from being made in folder, or 0.
int FolderProblem(const std::filesystem::path& folder);

// The error that keeps an existing regular file from being replaced through a new file
// beside it (beside the file a link leads to), or 0.
int ReplacementProblem(const std::filesystem::path& target);

// Everything that can be known about the target before a run: a folder or a socket,
// a missing folder, a name too long, a folder that cannot be written to, an existing
// file without leave to replace it. nullopt when the run may go ahead.
Fault CheckTarget(const std::filesystem::path& target, const FileOptions& options);
// The same judged from a look already taken, for a caller that goes on with it.
Fault CheckLook(const TargetLook& look, const std::filesystem::path& target,
                const FileOptions& options);

// The folder a target lives in ("." for a bare name).
std::filesystem::path TargetFolder(const std::filesystem::path& target);

} // namespace CryptMod

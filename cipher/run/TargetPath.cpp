#include "cipher/run/TargetPath.h"

#include <cerrno>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace CryptMod {
namespace {

Failure Fail(Cause cause, const std::filesystem::path& path, int error = 0) {
    return Failure{cause, path, error, 0};
}

#ifndef _WIN32
// The error that keeps a file from being made in folder, or 0. A folder deleted while
// it was the working folder still opens but takes no new entries.
int FolderProblem(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    if (info.st_nlink == 0) {
        return ENOENT;
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return errno;
    }
    return 0;
}
#endif

} // namespace

std::filesystem::path TargetFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

TargetLook LookAtTarget(const std::filesystem::path& target, const FileOptions& options) {
    if (options.dashIsStandardStream && target == "-") {
        return {TargetKind::StandardOutput, 0};
    }
#ifdef _WIN32
    std::error_code ec;
    const auto status = std::filesystem::status(target, ec);
    if (std::filesystem::is_directory(status)) {
        return {TargetKind::Directory, 0};
    }
    if (std::filesystem::is_regular_file(status)) {
        return {TargetKind::RegularFile, 0};
    }
    if (std::filesystem::exists(status)) {
        return {TargetKind::Stream, 0};
    }
    return {TargetKind::Missing, 0};
#else
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            return {TargetKind::Missing, error}; // a name too long, a folder without access
        }
        if (::lstat(target.c_str(), &info) == 0) {
            return {TargetKind::DanglingLink, 0};
        }
        // Nothing there: the folder must be there to take the new file.
        if (const int problem = FolderProblem(TargetFolder(target))) {
            return {TargetKind::Missing, problem};
        }
        return {TargetKind::Missing, 0};
    }
    if (S_ISREG(info.st_mode)) {
        return {TargetKind::RegularFile, 0};
    }
    if (S_ISDIR(info.st_mode)) {
        return {TargetKind::Directory, 0};
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        return {TargetKind::Stream, 0};
    }
    return {TargetKind::Unusable, 0};
#endif
}

Outcome CheckTarget(const std::filesystem::path& target, const FileOptions& options) {
    const TargetLook look = LookAtTarget(target, options);
    if (look.error != 0) {
        return Fail(Cause::CreateTarget, target, look.error);
    }
    switch (look.kind) {
    case TargetKind::Directory:
        return Fail(Cause::TargetIsDir, target, EISDIR);
    case TargetKind::Unusable:
        return Fail(Cause::TargetNotAFile, target);
    case TargetKind::DanglingLink:
        // Writing through it would make a file where the link points; replacing it would
        // silently drop a link the user may rely on. Like cp, neither is done.
        return Fail(Cause::DanglingTarget, target);
    case TargetKind::RegularFile:
        if (!options.replaceTarget) {
            return Fail(Cause::TargetExists, target, EEXIST);
        }
        break;
    default:
        break;
    }
#ifndef _WIN32
    // A file is replaced through a new one beside it (beside the file a link leads to):
    // that folder must take one.
    if (look.kind == TargetKind::RegularFile) {
        std::error_code ec;
        const auto real = std::filesystem::canonical(target, ec);
        if (const int problem = FolderProblem(TargetFolder(ec ? target : real))) {
            return Fail(Cause::CreateTarget, target, problem);
        }
    }
#endif
    return std::nullopt;
}

} // namespace CryptMod

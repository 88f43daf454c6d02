#include "cipher/run/TargetPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CryptMod {

// A folder deleted while it was the working folder still opens but takes no new entries.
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

TargetLook LookAtTarget(const std::filesystem::path& target, const FileOptions& options,
                        std::optional<int> folderProblem) {
    if (options.dashIsStandardStream && target == "-") {
        return {TargetKind::StandardOutput, 0};
    }
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            return {TargetKind::Missing, error}; // a name too long, a folder without access
        }
        // Nothing there: the folder must be there to take the new file.
        if (const int problem =
                folderProblem ? *folderProblem : FolderProblem(TargetFolder(target))) {
            return {TargetKind::Missing, problem};
        }
        return {TargetKind::Missing, 0};
    }
    // A link is judged by what it leads to.
    if (S_ISLNK(info.st_mode) && ::stat(target.c_str(), &info) != 0) {
        const int error = errno;
        return {error == ENOENT ? TargetKind::DanglingLink : TargetKind::Missing,
                error == ENOENT ? 0 : error};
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
}

int ReplacementProblem(const std::filesystem::path& target) {
    // A file is replaced through a new one beside it (beside the file a link leads to):
    // that folder must take one.
    std::error_code ec;
    const auto real = std::filesystem::canonical(target, ec);
    return FolderProblem(TargetFolder(ec ? target : real));
}

} // namespace CryptMod

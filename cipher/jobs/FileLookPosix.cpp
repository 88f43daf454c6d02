/*
 * Answers FileLook's questions with POSIX stat: one stat (or fstat of a standard stream) fills
 * kind, identity, size and owner readability, so ReadableError can often skip asking the system.
 */
#include "cipher/jobs/FileLook.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CryptMod {

FileLook LookAtPath(const std::filesystem::path& path, bool standardStream, bool input) {
    struct stat info {};
    const bool stream = standardStream && path == "-";
    if ((stream ? ::fstat(input ? STDIN_FILENO : STDOUT_FILENO, &info)
                : ::stat(path.c_str(), &info)) != 0) {
        return {false, errno};
    }
    // readableAsOwner holds for the superuser, or when the effective user owns the file and its
    // owner-read bit is set.
    return {true,
            0,
            S_ISDIR(info.st_mode),
            S_ISREG(info.st_mode),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0,
            ::geteuid() == 0 || (info.st_uid == ::geteuid() && (info.st_mode & S_IRUSR) != 0)};
}

int ReadableError(const std::filesystem::path& path, const FileLook& look) {
    if (look.readableAsOwner) {
        return 0; // a batch of a thousand files asks the system a thousand times less
    }
    // AT_EACCESS checks with the effective ids, matching the owner test made in LookAtPath.
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) != 0;
}

} // namespace CryptMod

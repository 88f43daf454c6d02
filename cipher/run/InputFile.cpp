/*
 * Wraps one descriptor opened read-only, through the C runtime on Windows and POSIX calls
 * elsewhere. Open and OpenStandardInput both pass their descriptor to TakeOver, which records
 * kind, device, inode and size from fstat. A failed open, dup or fstat leaves errno in error_.
 * SameFileAs compares the recorded device and inode with a stat of another path. Read passes
 * straight through and records errno on failure.
 */
#include "cipher/run/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace CryptMod {

InputFile::~InputFile() {
    if (fd_ >= 0) {
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
    }
}

bool InputFile::Open(const std::filesystem::path& path) {
#ifdef _WIN32
    return TakeOver(_wopen(path.c_str(), _O_RDONLY | _O_BINARY));
#else
    return TakeOver(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
#endif
}

bool InputFile::OpenStandardInput() {
    // A duplicate, so that closing this object leaves the process's stream as it was.
#ifdef _WIN32
    return TakeOver(_dup(0));
#else
    // Takes the lowest free descriptor and marks it close-on-exec.
    return TakeOver(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
#endif
}

bool InputFile::TakeOver(int fd) {
    // Kept even when negative, so the destructor closes nothing.
    fd_ = fd;
#ifdef _WIN32
    struct _stat64 info {};
    const bool statted = fd_ >= 0 && _fstat64(fd_, &info) == 0;
#else
    struct stat info {};
    const bool statted = fd_ >= 0 && ::fstat(fd_, &info) == 0;
#endif
    if (!statted) {
        // With a negative fd, this is the errno left by the failed open or dup.
        error_ = errno;
        return false;
    }
    isDirectory_ = S_ISDIR(info.st_mode);
    isRegular_ = S_ISREG(info.st_mode);
    device_ = static_cast<std::uint64_t>(info.st_dev);
    inode_ = static_cast<std::uint64_t>(info.st_ino);
    // Non-regular files, such as pipes and terminals, and negative sizes report 0.
    size_ = isRegular_ && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return true;
}

bool InputFile::SameFileAs(const std::filesystem::path& path) const {
    if (!isRegular_) {
        return false; // a pipe or a terminal may well be both input and output
    }
#ifdef _WIN32
    struct _stat64 info {};
    return _wstat64(path.c_str(), &info) == 0 &&
           static_cast<std::uint64_t>(info.st_dev) == device_ &&
           static_cast<std::uint64_t>(info.st_ino) == inode_;
#else
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == device_ &&
           static_cast<std::uint64_t>(info.st_ino) == inode_;
#endif
}

std::int64_t InputFile::Read(char* buffer, std::size_t capacity) {
#ifdef _WIN32
    const auto got = _read(fd_, buffer, static_cast<unsigned>(capacity));
#else
    const auto got = ::read(fd_, buffer, capacity);
#endif
    if (got < 0) {
        error_ = errno;
    }
    return got;
}

} // namespace CryptMod

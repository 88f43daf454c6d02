/*
 * POSIX build of InputFile. TakeOver records fstat results through Record. ReadAt uses pread,
 * which leaves the file offset unchanged, and reports its error through the caller's variable
 * instead of error_. That keeps it const and lets it run alongside Read. SeekTo moves the offset
 * used by the next Read.
 */
#include "cipher/run/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CryptMod {

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool InputFile::Open(const std::filesystem::path& path) {
    return TakeOver(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

bool InputFile::OpenStandardInput() {
    // A duplicate, so that closing this object leaves the process's stream as it was.
    return TakeOver(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
}

bool InputFile::TakeOver(int fd) {
    fd_ = fd;
    struct stat info {};
    const bool statted = fd_ >= 0 && ::fstat(fd_, &info) == 0;
    if (!statted) {
        error_ = errno;
        return false;
    }
    // Record sets size_ to 0 unless the file is regular with a positive size.
    Record(S_ISDIR(info.st_mode), S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_dev),
           static_cast<std::uint64_t>(info.st_ino), info.st_size);
    return true;
}

bool InputFile::SameFileAs(const std::filesystem::path& path) const {
    if (!isRegular_) {
        return false; // a pipe or a terminal may well be both input and output
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == device_ &&
           static_cast<std::uint64_t>(info.st_ino) == inode_;
}

std::int64_t InputFile::Read(char* buffer, std::size_t capacity) {
    const auto got = ::read(fd_, buffer, capacity);
    if (got < 0) {
        error_ = errno;
    }
    return got;
}

bool InputFile::ReadsAtOffsets() {
    return true;
}

std::int64_t InputFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset,
                               int& error) const {
    const auto got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
        // Written to the caller's int, not error_, so concurrent calls share no state.
        error = errno;
    }
    return got;
}

bool InputFile::SeekTo(std::uint64_t offset) {
    // lseek returns -1 on failure, with errno set.
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

} // namespace CryptMod

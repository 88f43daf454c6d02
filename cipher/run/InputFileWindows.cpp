// Windows: the C runtime's file calls. Not built or tested on the machines this project
// is developed on.
#include "cipher/run/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace CryptMod {

InputFile::~InputFile() {
    if (fd_ >= 0) {
        _close(fd_);
    }
}

bool InputFile::Open(const std::filesystem::path& path) {
    return TakeOver(_wopen(path.c_str(), _O_RDONLY | _O_BINARY));
}

bool InputFile::OpenStandardInput() {
    // A duplicate, so that closing this object leaves the process's stream as it was.
    return TakeOver(_dup(0));
}

bool InputFile::TakeOver(int fd) {
    fd_ = fd;
    struct _stat64 info {};
    const bool statted = fd_ >= 0 && _fstat64(fd_, &info) == 0;
    if (!statted) {
        error_ = errno;
        return false;
    }
    Record((info.st_mode & _S_IFMT) == _S_IFDIR, (info.st_mode & _S_IFMT) == _S_IFREG,
           static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
           info.st_size);
    return true;
}

bool InputFile::SameFileAs(const std::filesystem::path& path) const {
    if (!isRegular_) {
        return false; // a pipe or a terminal may well be both input and output
    }
    struct _stat64 info {};
    return _wstat64(path.c_str(), &info) == 0 &&
           static_cast<std::uint64_t>(info.st_dev) == device_ &&
           static_cast<std::uint64_t>(info.st_ino) == inode_;
}

std::int64_t InputFile::Read(char* buffer, std::size_t capacity) {
    const auto got = _read(fd_, buffer, static_cast<unsigned>(capacity));
    if (got < 0) {
        error_ = errno;
    }
    return got;
}

bool InputFile::ReadsAtOffsets() {
    return false; // the C runtime has no read at an offset that leaves the place alone
}

std::int64_t InputFile::ReadAt(char*, std::size_t, std::uint64_t, int& error) const {
    error = ENOSYS;
    return -1;
}

bool InputFile::SeekTo(std::uint64_t offset) {
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

} // namespace CryptMod

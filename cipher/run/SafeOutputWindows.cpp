// Windows: a named temporary file beside the target, moved over it at the end. Not built
// or tested on the machines this project is developed on.
#include "cipher/run/SafeOutput.h"

#include "cipher/run/TargetPath.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace CryptMod {

bool SafeOutput::IsTerminal() const {
    return direct_ && _isatty(fd_) != 0;
}

// place_ keeps the target as given, since no link is resolved here and no folder is held open. A
// missing or regular target gets a named temporary file beside it.
Fault SafeOutput::Open() {
    const TargetLook look = LookAtTarget(target_, options_);
    if (auto failure = CheckLook(look, target_, options_)) {
        return failure;
    }
    if (look.kind == TargetKind::StandardOutput) {
        // Discard later closes this duplicate, never the process's own standard output.
        return OpenDirect(_dup(1));
    }
    if (look.kind == TargetKind::Stream) {
        return OpenDirect(_wopen(target_.c_str(), _O_WRONLY | _O_BINARY));
    }
    replacing_ = look.kind == TargetKind::RegularFile;
    return CreateNamedTemporary();
}

Fault SafeOutput::OpenFolder() {
    return std::nullopt;
}

Fault SafeOutput::CreateTemporary() {
    return CreateNamedTemporary();
}

Fault SafeOutput::CreateNamedTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryName(place_.filename().string());
        const auto path = TargetFolder(place_) / candidate;
        fd_ = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0600);
        if (fd_ >= 0) {
            tempName_ = std::move(candidate);
            return std::nullopt;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return Fail(Cause::CreateTarget, errno);
}

Fault SafeOutput::Write(const char* data, std::size_t size) {
    while (size > 0) {
        // Every write runs on the caller's thread. A short write advances data and loops, and a
        // zero return is reported as EIO.
        const int written = _write(fd_, data, static_cast<unsigned>(size));
        if (written <= 0) {
            return Fail(Cause::WriteTarget, written < 0 ? errno : EIO);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        written_ += static_cast<std::uint64_t>(written);
    }
    return std::nullopt;
}

Fault SafeOutput::LeaveRoomAtStart(std::size_t size) {
    if (_lseeki64(fd_, static_cast<__int64>(size), SEEK_SET) < 0) {
        return Fail(Cause::WriteTarget, errno);
    }
    // The reserved room counts as written, as in the POSIX version.
    written_ = size;
    return std::nullopt;
}

Fault SafeOutput::WriteAtStart(const char* data, std::size_t size) {
    // The current position is saved so that later writes carry on past the start. For example,
    // with 16 bytes of room and 100 written after it, 116 is saved, bytes 0 to 16 are rewritten,
    // and the position goes back to 116.
    const __int64 end = _lseeki64(fd_, 0, SEEK_CUR);
    if (end < 0 || _lseeki64(fd_, 0, SEEK_SET) < 0) {
        return Fail(Cause::WriteTarget, errno);
    }
    while (size > 0) {
        const int written = _write(fd_, data, static_cast<unsigned>(size));
        if (written <= 0) {
            return Fail(Cause::WriteTarget, written < 0 ? errno : EIO);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    if (_lseeki64(fd_, end, SEEK_SET) < 0) {
        return Fail(Cause::WriteTarget, errno);
    }
    return std::nullopt;
}

// Not used here: runs write at offsets only where the source reads at offsets.
Fault SafeOutput::WriteAt(const char*, std::size_t, std::uint64_t) {
    return Fail(Cause::WriteTarget, ENOSYS);
}

void SafeOutput::StartWriteBack(std::uint64_t, std::uint64_t) const {}

void SafeOutput::TakeIdentity() const {}

Fault SafeOutput::Commit() {
    if (direct_) {
        return std::nullopt;
    }
    // The content is flushed to disk before the name can lead to it. fd_ is then reset so that
    // Discard does not close it again.
    if (_commit(fd_) != 0) {
        return Fail(Cause::SaveTarget, errno);
    }
    _close(fd_);
    fd_ = -1;
    return PutInPlace();
}

Fault SafeOutput::PutInPlace() {
    const auto temporary = TargetFolder(place_) / tempName_;
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk. Without leave to replace, an
    // existing name makes the move fail rather than overwrite it.
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (options_.replaceTarget ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary.c_str(), place_.c_str(), flags)) {
        const DWORD error = GetLastError();
        // Only ERROR_ALREADY_EXISTS is told apart, as TargetAppeared with EEXIST. Any other error
        // becomes SaveTarget with EIO.
        return Fail(error == ERROR_ALREADY_EXISTS ? Cause::TargetAppeared : Cause::SaveTarget,
                    error == ERROR_ALREADY_EXISTS ? EEXIST : EIO);
    }
    // With the name cleared, Discard does not try to remove the temporary name after the move.
    tempName_.clear();
    return std::nullopt;
}

void SafeOutput::Discard() {
    // The descriptor is closed first, and the file is then removed by its path.
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    // After a successful Commit this name is empty, so only a failed or unfinished run removes its
    // temporary file.
    if (!tempName_.empty()) {
        _wunlink((TargetFolder(place_) / tempName_).c_str());
        tempName_.clear();
    }
}

} // namespace CryptMod

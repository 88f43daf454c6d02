#include "cipher/core/LocalFiles.h"
#include "cipher/run/SafeOutput.h"

#include "cipher/run/TargetPath.h"
#include "cipher/run/WriteBack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace CryptMod {
namespace {

bool NamedTemporaryForced() {
    const char* value = std::getenv(NamedTemporaryVariable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}
} // namespace

bool SafeOutput::IsTerminal() const {
    return direct_ && ::isatty(fd_) != 0;
}

Fault SafeOutput::Open() {
    const TargetLook look = LookAtTarget(target_, options_);
    if (auto failure = CheckLook(look, target_, options_)) {
        return failure;
    }
    if (look.kind == TargetKind::StandardOutput) {
        return OpenDirect(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    }
    if (look.kind == TargetKind::Stream) {
        // Opening a FIFO waits for its reader; a stop ends the wait.
        for (;;) {
            const int fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && errno == EINTR) {
                if (progress_.StopRequested()) {
                    return Fail(Cause::Stopped, EINTR);
                }
                continue;
            }
            return OpenDirect(fd);
        }
    }
    if (look.kind == TargetKind::RegularFile) {
        // A link to a file: the file is replaced, the link stays.
        std::error_code ec;
        place_ = std::filesystem::canonical(target_, ec);
        if (ec) {
            return Fail(Cause::CreateTarget, ec.value());
        }
        if (::stat(place_.c_str(), &replaced_) != 0) {
            return Fail(Cause::CreateTarget, errno);
        }
        replacing_ = true;
    }
    if (auto failure = OpenFolder()) {
        return failure;
    }
    return CreateTemporary();
}

Fault SafeOutput::OpenFolder() {
    // Open for reading, the folder can be flushed through the same descriptor at the end;
    // a folder the user may write to but not list is held by its path alone.
    const std::string folder = TargetFolder(place_).string();
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folderReadable_ = folder_ >= 0;
    if (folder_ < 0 && errno == EACCES) {
        folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (folder_ < 0) {
        return Fail(Cause::CreateTarget, errno);
    }
    return std::nullopt;
}

Fault SafeOutput::CreateTemporary() {
    if (!NamedTemporaryForced()) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            return std::nullopt;
        }
        // Only a file system without unnamed files makes a visible one worth a try.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return Fail(Cause::CreateTarget, errno);
        }
    }
    return CreateNamedTemporary();
}

Fault SafeOutput::CreateNamedTemporary() {
    const std::string name = place_.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TemporaryName(name);
        fd_ = ::openat(folder_, candidate.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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

namespace {

// Writes at least this large go on beside the run.
constexpr std::size_t WriteBesideSize = 64 * 1024;

} // namespace

Fault SafeOutput::Write(const char* data, std::size_t size) {
    if (auto failure = FinishWriting()) {
        return failure;
    }
    // A small write is not worth a thread: a small file's run stays on one.
    if (direct_ || writeHere_ || writerFailed_ || size < WriteBesideSize) {
        return WriteNow(data, size, true);
    }
    if (!writer_) {
        try {
            writer_ = std::make_unique<HelperThread>();
        } catch (const std::system_error&) {
            writerFailed_ = true; // writing here works as well, only slower
            return WriteNow(data, size, true);
        }
    }
    writing_ = true;
    writer_->Start([this, data, size] { writeFailure_ = WriteNow(data, size, false); });
    return std::nullopt;
}

Fault SafeOutput::WriteAll(const char* data, std::size_t size, bool mayStop, std::int64_t at) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written =
            at < 0 ? ::write(fd_, data + done, size - done)
                   : ::pwrite(fd_, data + done, size - done,
                              static_cast<off_t>(at + static_cast<std::int64_t>(done)));
        // The writer thread has every signal blocked, so only the caller's thread meets
        // EINTR (a FIFO whose reader is slow).
        if (written < 0 && errno == EINTR && !(mayStop && progress_.StopRequested())) {
            continue;
        }
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            return error == EINTR ? Fail(Cause::Stopped, EINTR) : Fail(Cause::WriteTarget, error);
        }
        done += static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

Fault SafeOutput::WriteNow(const char* data, std::size_t size, bool mayStop) {
    if (auto failure = WriteAll(data, size, mayStop, -1)) {
        return failure;
    }
    written_ += size;
    if (!direct_ && written_ - writeBackFrom_ >= WriteBackStretch) {
        CurrentWriteBack().Start(fd_, writeBackFrom_, written_ - writeBackFrom_);
        writeBackFrom_ = written_;
    }
    return std::nullopt;
}

Fault SafeOutput::LeaveRoomAtStart(std::size_t size) {
    WaitForWriting();
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
        return Fail(Cause::WriteTarget, errno);
    }
    written_ = size;
    writeBackFrom_ = size;
    return std::nullopt;
}

Fault SafeOutput::WriteAtStart(const char* data, std::size_t size) {
    if (auto failure = FinishWriting()) {
        return failure;
    }
    return WriteAll(data, size, true, 0);
}

Fault SafeOutput::WriteAt(const char* data, std::size_t size, std::uint64_t offset) {
    return WriteAll(data, size, false, static_cast<std::int64_t>(offset));
}

void SafeOutput::StartWriteBack(std::uint64_t offset, std::uint64_t length) const {
    CurrentWriteBack().Start(fd_, offset, length);
}

// The new file takes the replaced one's mode, and its owner and group as far as the
// user may set them (root: both; others: a group they belong to). Setuid and setgid
// bits stay behind: they were granted to the old content, not to this one.
void SafeOutput::TakeIdentity() const {
    if (!replacing_) {
        const unsigned mask =
            options_.creationMask ? *options_.creationMask : CurrentCreationMask();
        ::fchmod(fd_, static_cast<mode_t>(0666 & ~mask));
        return;
    }
    // As far as the user may: a refused owner or group leaves the new file the user's.
    const uid_t owner = ::geteuid() == 0 ? replaced_.st_uid : static_cast<uid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) || replaced_.st_gid != ::getegid()) &&
        ::fchown(fd_, owner, replaced_.st_gid) != 0) {
        // Kept as made: the run is not failed for what the user may not choose.
    }
    ::fchmod(fd_, replaced_.st_mode & 0777);
}

Fault SafeOutput::Commit() {
    if (auto failure = FinishWriting()) {
        return failure;
    }
    if (direct_) {
        return std::nullopt;
    }
    // The final flush: the name must never lead to a file whose content is not on disk.
    if (::fsync(fd_) != 0) {
        return Fail(Cause::SaveTarget, errno);
    }
    TakeIdentity();
    if (auto failure = PutInPlace()) {
        return failure;
    }
    // The new name itself reaches the disk with its folder.
    if (folderReadable_) {
        ::fsync(folder_);
        return std::nullopt;
    }
    const int folder = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

Fault SafeOutput::PutInPlace() {
    const std::string name = place_.filename().string();
    const Cause taken = Cause::TargetAppeared;
    const bool overwrite = options_.replaceTarget;
    if (tempName_.empty() && !overwrite) {
        // An unnamed file gets its name only if nobody has taken it meanwhile.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return std::nullopt;
        }
        return Fail(errno == EEXIST ? taken : Cause::SaveTarget, errno);
    }
    if (tempName_.empty()) {
        // Replacing: a name beside the target first, then over the target in one step.
        // (A file that appeared meanwhile is replaced too: the user gave leave.)
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; tempName_.empty() && attempt < 100; ++attempt) {
            std::string candidate = TemporaryName(name);
            if (::linkat(AT_FDCWD, self.c_str(), folder_, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                tempName_ = std::move(candidate);
            } else if (errno != EEXIST) {
                return Fail(Cause::SaveTarget, errno);
            }
        }
        if (tempName_.empty()) {
            return Fail(Cause::SaveTarget, EEXIST);
        }
    }
    if (overwrite) {
        if (::renameat(folder_, tempName_.c_str(), folder_, name.c_str()) != 0) {
            return Fail(Cause::SaveTarget, errno);
        }
        tempName_.clear();
        return std::nullopt;
    }
    if (::renameat2(folder_, tempName_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
        tempName_.clear();
        return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return Fail(errno == EEXIST ? taken : Cause::SaveTarget, errno);
    }
    // No RENAME_NOREPLACE here: a second link fails just as surely on a taken name.
    if (::linkat(folder_, tempName_.c_str(), folder_, name.c_str(), 0) != 0) {
        return Fail(errno == EEXIST ? taken : Cause::SaveTarget, errno);
    }
    ::unlinkat(folder_, tempName_.c_str(), 0);
    tempName_.clear();
    return std::nullopt;
}

void SafeOutput::Discard() {
    WaitForWriting();
    if (!tempName_.empty()) {
        ::unlinkat(folder_, tempName_.c_str(), 0);
        tempName_.clear();
    }
    CloseIfOpen(fd_);
    CloseIfOpen(folder_);
}

} // namespace CryptMod

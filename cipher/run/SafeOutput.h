// The target of a run.
//
// A regular file is written to a temporary file beside it and put in place only when
// the whole run has succeeded: until Commit() an existing target is untouched, and a
// run that fails or stops leaves no file behind. The temporary file has no name where
// the file system allows it (O_TMPFILE); elsewhere it is a hidden file
// ".NAME.velmora-XXXXXX" beside the target, removed when the run fails or stops (only
// SIGKILL or a crash can leave it). Without leave to replace, the result takes the
// name only while it is still free, so that a file that appeared meanwhile is kept.
// A replaced file's mode, owner and group go over to the new one where the user may
// set them; setuid and setgid bits do not.
//
// A FIFO, a character device or standard output is written into as the run goes:
// those cannot be replaced as a whole, so a failed run may leave part of its output
// there.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/FileOptions.h"
#include "cipher/core/HelperThread.h"
#include "cipher/core/ProgressReporter.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace CryptMod {

// Set (to anything but "0") in the environment, this keeps the engine from unnamed
// temporary files, as on file systems that lack them; the tests use it to run the
// other route on the file system at hand.
inline constexpr const char* NamedTemporaryVariable = "VELMORA_NAMED_TEMPORARY";

class SafeOutput {
public:
    // progress is asked whether to stop when a write or an open waits and is interrupted.
    SafeOutput(std::filesystem::path target, const FileOptions& options,
               ProgressReporter& progress);
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    Fault Open();
    // Writes the bytes. Into a file of the run's own the writing goes on beside the
    // caller, who leaves the bytes untouched until the next Write, WaitForWriting or
    // Commit; a failure of that writing is reported by the next Write or by Commit.
    Fault Write(const char* data, std::size_t size);
    // Keeps every write on the caller's thread: for runs whose output is small beside
    // their work, where a third thread on two cores costs more than the writing.
    void WriteOnCallersThread() { writeHere_ = true; }
    // Returns once no writing goes on beside the caller (its failure left for Commit).
    void WaitForWriting();
    Fault Commit();

    // Whether the start of the output can be written after what follows it: only a
    // file of the run's own, not a FIFO, device or standard output.
    bool CanWriteStartLater() const { return !direct_; }
    // Before the first Write: the next writes go after `size` bytes left for later.
    Fault LeaveRoomAtStart(std::size_t size);
    // Before Commit: fills the room left at the start.
    Fault WriteAtStart(const char* data, std::size_t size);
    // Where CanWriteStartLater(), before the first Write: writes the bytes at `offset`
    // here and now, from any thread, beside other such writes. LeaveRoomAtStart() then
    // moves the writes that follow past them.
    Fault WriteAt(const char* data, std::size_t size, std::uint64_t offset);
    // Starts the system's write-back of a stretch written with WriteAt().
    void StartWriteBack(std::uint64_t offset, std::uint64_t length) const;

    // True when the output goes straight to a terminal.
    bool IsTerminal() const;

private:
    // A hidden name beside the target that says whose it is: ".NAME.velmora-XXXXXX",
    // NAME shortened (never inside a UTF-8 character) so that the whole fits.
    static std::string TemporaryName(const std::string& name);
    Failure Fail(Cause cause, int error) const;
    // Writes all the bytes here and now, at offset `at` (below 0: where the file stands);
    // a signal that interrupts it asks progress whether to stop only where mayStop (on the
    // caller's thread).
    Fault WriteAll(const char* data, std::size_t size, bool mayStop, std::int64_t at);
    // WriteAll where the file stands, with the count and the write-back that follow it.
    Fault WriteNow(const char* data, std::size_t size, bool mayStop);
    // Waits for the writing beside the caller; its failure, once.
    Fault FinishWriting();
    Fault OpenDirect(int fd);
    Fault OpenFolder();
    Fault CreateTemporary();
    Fault CreateNamedTemporary();
    Fault PutInPlace();
    void TakeIdentity() const;
    void Discard();

    std::filesystem::path target_; // as given, for messages
    std::filesystem::path place_;  // the name the result takes (a link's file for a link)
    FileOptions options_;
    ProgressReporter& progress_;
    int fd_ = -1;
    int folder_ = -1;             // the folder of place_, held open so that it cannot move away
    bool folderReadable_ = false; // folder_ was opened for reading: fsync() takes it
    std::string tempName_;        // the visible temporary file in that folder, when there is one
    bool direct_ = false;         // written into: FIFO, device, standard output
    bool replacing_ = false;
    struct stat replaced_ {}; // the file being replaced, when replacing_
    std::uint64_t written_ = 0;
    std::uint64_t writeBackFrom_ = 0;
    // Writing beside the caller: a regular file's writes cost about what making their
    // bytes does, and on two cores the two overlap.
    std::unique_ptr<HelperThread> writer_;
    bool writerFailed_ = false;
    bool writeHere_ = false;
    bool writing_ = false;
    Fault writeFailure_; // set by the writer, read after it is done
};

} // namespace CryptMod

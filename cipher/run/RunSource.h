// The source of a run, read block by block into buffers of the run's own. Decryption
// first reads the bytes that judge the format; the run then starts with them.
//
// A regular file may be read one block ahead on a helper thread while the caller works
// on the block before: copying a block out of the page cache costs about as much as
// decoding it, and on two cores the two overlap. Pipes, FIFOs and terminals are read on
// the caller's thread, where a signal can end a wait that has no end of its own.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/FileOptions.h"
#include "cipher/core/HelperThread.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/run/InputFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace CryptMod {

// Work on a block that can be done as soon as the block is read: on the helper thread
// that read it ahead, while the caller works on the block before.
class BlockPreparer {
public:
    virtual ~BlockPreparer() = default;
    // On the helper thread, right after reading into buffer `slot` (below
    // RunSource::Buffers).
    virtual void Prepare(std::string_view block, int slot) = 0;
    // On the caller's thread, as Next() hands out a block: the slot it was prepared in,
    // or -1 when it was not (read on the caller's thread), and whether the caller had to
    // wait for it: the helper's share of the work can follow that.
    virtual void HandingOut(int slot, bool waited) = 0;
};

// Leading whitespace a stream had more of than the buffer holds: ReadFirst drops it as
// it goes and keeps what the codecs reading it would have made of it.
struct DroppedLeading {
    std::uint64_t bytes = 0;
    std::uint64_t lineFeeds = 0; // LF characters
    // Line ends (LF, CR LF and a lone CR, each one) before the first space or tab.
    std::uint64_t lineEnds = 0;
    char firstBlank = 0; // that first space or tab; 0 when there was none
    bool endsInCr = false;
};

class RunSource {
public:
    // Buffers a block can be read into: the one handed out and the one read ahead.
    static constexpr int Buffers = 2;

    // Blocks of up to `capacity` bytes; "-" is standard input where files allow it.
    RunSource(const std::filesystem::path& path, std::size_t capacity, const FileOptions& files);
    // Waits for a read still under way, which writes into the buffers.
    ~RunSource();
    RunSource(const RunSource&) = delete;
    RunSource& operator=(const RunSource&) = delete;

    // Opens the source. An open that waits (a FIFO without a writer) is left when
    // `progress` asks to stop, as Cause::Stopped; any other signal lets it wait on.
    Fault Open(ProgressReporter& progress);
    std::uint64_t Size() const { return file_.Size(); }
    const std::filesystem::path& Path() const { return path_; }
    const InputFile& File() const { return file_; }
    std::size_t BlockSize() const { return blockSize_; }
    void SetBlockSize(std::size_t size) { blockSize_ = std::min(size, capacity_); }
    // The most one block can hold.
    std::size_t Capacity() const { return capacity_; }
    // Lets a regular file be read a block ahead on a helper thread. Worth it where the
    // caller's work on a block is one thread's; the age payload already keeps two busy.
    void ReadAheadOnHelper() { readAhead_ = true; }
    // Blocks read ahead are prepared by `preparer` as well, until EndPreparing().
    void SetPreparer(BlockPreparer* preparer) { preparer_ = preparer; }
    // Waits for a read (and its preparing) still under way; no block is prepared after.
    void EndPreparing();

    // Reading goes on at `offset` of a regular file, the bytes before it dealt with
    // otherwise (read with File().ReadAt()); a block read ahead or first is dropped.
    Fault SkipTo(std::uint64_t offset);

    // Reads a first block of up to `size` bytes, at least `least` unless the file is
    // shorter; Next() hands it out first. Bytes of `leading` at its start do not count
    // toward `least`, and while only they have come the block grows up to the whole
    // buffer, so that what follows them can be seen. A source that is no regular file
    // (it cannot be read twice) goes on past a buffer full of them: all but the last
    // are dropped and summed up in Dropped(), however many there are.
    Fault ReadFirst(ProgressReporter& progress, std::size_t size, std::size_t least,
                    std::string_view& first, std::string_view leading = {});
    const DroppedLeading& Dropped() const { return dropped_; }
    // Before the first block, Next() hands out `lineFeeds` LF characters and then `tail`
    // (at most one character): text that a codec takes as it would the dropped bytes.
    void HandOutFirst(std::uint64_t lineFeeds, std::string_view tail);
    // The next block, valid until the next call; empty at the end of the file.
    Fault Next(ProgressReporter& progress, std::string_view& block);

private:
    // Drops the first `count` bytes of the first block, summing them up in dropped_.
    void DropLeading(std::size_t count);
    // The next block of what HandOutFirst() asked for.
    void HandOutReplay(std::string_view& block);
    Fault ReadInto(ProgressReporter& progress, char* buffer, std::size_t size, std::size_t& got);
    // Starts reading the block after the current one into the other buffer, where that
    // pays: a regular file with more to read.
    void StartReadingAhead();
    // Returns once a read ahead under way (and its preparing) is done; its block stays.
    void WaitForReadAhead();
    char* Buffer(int which);

    const std::filesystem::path path_;
    const bool standardInput_;
    InputFile file_;
    std::array<std::unique_ptr<char[]>, Buffers> buffers_; // the second one made when needed
    int current_ = 0;                                      // the buffer of the block handed out
    const std::size_t capacity_;
    std::size_t blockSize_;
    std::uint64_t handedOut_ = 0; // bytes of all blocks handed out so far
    std::size_t firstSize_ = 0;
    bool firstPending_ = false;
    DroppedLeading dropped_;
    std::uint64_t replayFeeds_ = 0; // of HandOutFirst, still to hand out
    std::string replayTail_;
    std::string feeds_; // a block of LF characters to hand them out from
    // The read ahead: written by the helper, read here after Wait().
    std::unique_ptr<HelperThread> reader_;
    bool readAhead_ = false;
    BlockPreparer* preparer_ = nullptr;
    bool readerFailed_ = false;
    bool aheadRunning_ = false;
    std::int64_t aheadGot_ = 0;
    int aheadError_ = 0;
};

} // namespace CryptMod

#include "cipher/run/RunSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace CryptMod {

RunSource::RunSource(const std::filesystem::path& path, std::size_t capacity,
                     const FileOptions& files)
    : path_(path), standardInput_(files.dashIsStandardStream && path == "-"), capacity_(capacity),
      blockSize_(capacity) {
    // Written before it is read: no zero-filling at start-up.
    buffers_[0] = std::make_unique_for_overwrite<char[]>(capacity);
}

RunSource::~RunSource() {
    WaitForReadAhead();
}

void RunSource::WaitForReadAhead() {
    if (aheadRunning_) {
        reader_->Wait();
    }
}

void RunSource::EndPreparing() {
    // The block stays read: Next() still hands it out, only unprepared.
    WaitForReadAhead();
    preparer_ = nullptr;
}

Fault RunSource::Open(ProgressReporter& progress) {
    // A stop asked before the open would not end a wait there (a FIFO without a writer).
    if (progress.StopRequested()) {
        return Failure{Cause::Stopped, {}};
    }
    while (!(standardInput_ ? file_.OpenStandardInput() : file_.Open(path_))) {
        if (file_.error() != EINTR) {
            return Failure{Cause::OpenSource, path_, file_.error()};
        }
        if (progress.StopRequested()) {
            return Failure{Cause::Stopped, {}};
        }
    }
    if (file_.IsDirectory()) {
        return Failure{Cause::SourceIsDir, path_, EISDIR};
    }
    return std::nullopt;
}

char* RunSource::Buffer(int which) {
    if (!buffers_[which]) {
        buffers_[which] = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    return buffers_[which].get();
}

Fault RunSource::ReadFirst(ProgressReporter& progress, std::size_t size, std::size_t least,
                           std::string_view& first, std::string_view leading) {
    size = std::min(size, capacity_);
    firstSize_ = 0;
    std::size_t lead = 0; // how many of the bytes read are leading ones
    for (;;) {
        const std::string_view read(Buffer(current_), firstSize_);
        lead = std::min(read.find_first_not_of(leading, lead), firstSize_);
        if (firstSize_ - lead >= least) {
            break;
        }
        // A full buffer whose leading bytes keep what follows them out: a stream drops
        // them but the last, which still tells the format that there were some.
        if (firstSize_ == capacity_ && lead > 1 && !leading.empty() && !file_.IsRegular()) {
            DropLeading(lead - 1);
            lead = 1;
        }
        const bool onlyLeading = !leading.empty() && firstSize_ > 0 && lead == firstSize_;
        const std::size_t room =
            onlyLeading ? capacity_ : std::max(size, std::min(lead + least, capacity_));
        if (firstSize_ >= room) {
            break;
        }
        std::size_t got = 0;
        if (auto failure =
                ReadInto(progress, Buffer(current_) + firstSize_, room - firstSize_, got)) {
            return failure;
        }
        if (got == 0) {
            break;
        }
        firstSize_ += got;
    }
    firstPending_ = true;
    first = std::string_view(Buffer(current_), firstSize_);
    return std::nullopt;
}

Fault RunSource::SkipTo(std::uint64_t offset) {
    // A block read ahead is of the place left behind.
    WaitForReadAhead();
    aheadRunning_ = false;
    if (!file_.SeekTo(offset)) {
        return Failure{Cause::ReadSource, path_, file_.error()};
    }
    handedOut_ = offset;
    firstPending_ = false;
    return std::nullopt;
}

void RunSource::DropLeading(std::size_t count) {
    char* const buffer = Buffer(current_);
    for (std::size_t i = 0; i < count; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
            ++dropped_.lineFeeds;
        }
        if (dropped_.firstBlank == 0) {
            if (c == '\r' || (c == '\n' && !dropped_.endsInCr)) {
                ++dropped_.lineEnds; // a CR LF counts at its CR
            } else if (c != '\n') {
                dropped_.firstBlank = c;
            }
        }
        dropped_.endsInCr = c == '\r';
    }
    dropped_.bytes += count;
    std::memmove(buffer, buffer + count, firstSize_ - count);
    firstSize_ -= count;
}

void RunSource::HandOutFirst(std::uint64_t lineFeeds, std::string_view tail) {
    replayFeeds_ = lineFeeds;
    replayTail_ = tail;
}

void RunSource::HandOutReplay(std::string_view& block) {
    if (replayFeeds_ == 0) {
        feeds_ = std::move(replayTail_);
        replayTail_.clear();
        block = feeds_;
        return;
    }
    if (feeds_.size() != blockSize_) {
        feeds_.assign(blockSize_, '\n');
    }
    block = std::string_view(feeds_).substr(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(replayFeeds_, blockSize_)));
    replayFeeds_ -= block.size();
}

void RunSource::StartReadingAhead() {
    // The last read, the one that finds the end, is cheap: it stays here.
    if (!readAhead_ || !file_.IsRegular() || handedOut_ >= file_.Size() || readerFailed_) {
        return;
    }
    if (!reader_) {
        try {
            reader_ = std::make_unique<HelperThread>();
        } catch (const std::system_error&) {
            readerFailed_ = true; // reading here works as well, only slower
            return;
        }
    }
    const int slot = 1 - current_;
    char* const buffer = Buffer(slot);
    const std::size_t size = blockSize_;
    aheadRunning_ = true;
    reader_->Start([this, buffer, size, slot] {
        aheadGot_ = file_.Read(buffer, size);
        aheadError_ = file_.error();
        if (aheadGot_ > 0 && preparer_ != nullptr) {
            preparer_->Prepare(std::string_view(buffer, static_cast<std::size_t>(aheadGot_)), slot);
        }
    });
}

Fault RunSource::Next(ProgressReporter& progress, std::string_view& block) {
    if (replayFeeds_ > 0 || !replayTail_.empty()) {
        HandOutReplay(block);
        if (preparer_ != nullptr) {
            preparer_->HandingOut(-1, false);
        }
        return std::nullopt;
    }
    std::size_t got = 0;
    int prepared = -1;
    bool waited = false;
    if (firstPending_) {
        firstPending_ = false;
        got = firstSize_;
    } else if (aheadRunning_) {
        waited = reader_->Busy();
        reader_->Wait();
        aheadRunning_ = false;
        current_ = 1 - current_;
        if (aheadGot_ < 0 && aheadError_ != EINTR) {
            return Failure{Cause::ReadSource, path_, aheadError_};
        }
        if (aheadGot_ < 0) {
            // Interrupted before it read anything: read again here, where a stop counts.
            if (auto failure = ReadInto(progress, Buffer(current_), blockSize_, got)) {
                return failure;
            }
        } else {
            got = static_cast<std::size_t>(aheadGot_);
            prepared = got > 0 ? current_ : -1;
        }
    } else if (auto failure = ReadInto(progress, Buffer(current_), blockSize_, got)) {
        return failure;
    }
    block = std::string_view(Buffer(current_), got);
    if (preparer_ != nullptr) {
        preparer_->HandingOut(prepared, waited);
    }
    handedOut_ += got;
    if (got > 0) {
        StartReadingAhead();
    }
    return std::nullopt;
}

Fault RunSource::ReadInto(ProgressReporter& progress, char* buffer, std::size_t size,
                          std::size_t& got) {
    // A stop asked since the last read would not end a read that waits (a pipe's).
    if (progress.StopRequested()) {
        return Failure{Cause::Stopped, {}};
    }
    for (;;) {
        const std::int64_t read = file_.Read(buffer, size);
        if (read < 0 && file_.error() == EINTR && !progress.StopRequested()) {
            continue;
        }
        if (read < 0) {
            return file_.error() == EINTR ? Failure{Cause::Stopped, {}}
                                          : Failure{Cause::ReadSource, path_, file_.error()};
        }
        got = static_cast<std::size_t>(read);
        return std::nullopt;
    }
}

} // namespace CryptMod

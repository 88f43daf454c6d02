// The loop every whole-file run goes through, whatever the format: the source read
// block by block, each block fed to the format's codec, its output handed to the safe
// output (written beside the run where the target allows), progress reported about
// once a hundredth, a stop asked for between pieces, and the target put in place only
// when the codec has finished without a failure.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/run/BulkRun.h"
#include "cipher/run/FormatCodec.h"
#include "cipher/run/ProgressPacer.h"
#include "cipher/run/RunSource.h"
#include "cipher/run/SafeOutput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace CryptMod {

// Streams source through codec into target. The source is open (and may already hold
// its first block), the target is open; on success the target is in place.
// A header still being made gets its room at the start of a file of the run's own, where
// mayPostpone, and is written there at the end (FinishRun): the payload does not wait for
// it. `postponed` is the room left, 0 when the header goes first.
template <FormatCodec Codec>
Fault LeaveRoomForHeader(Codec& codec, SafeOutput& target, bool mayPostpone,
                         std::size_t& postponed) {
    postponed = 0;
    if constexpr (PostponedHeader<Codec>) {
        postponed = mayPostpone && target.CanWriteStartLater() ? codec.PostponeHeader() : 0;
        if (postponed > 0) {
            return target.LeaveRoomAtStart(postponed);
        }
    }
    return std::nullopt;
}

// The tail every run shares: the codec's end written (through `output`, a buffer of the
// codec's OutputCapacity that no write still uses), a postponed header put at the start,
// a stop asked during the last block honoured, and only then the target put in place.
template <FormatCodec Codec>
Fault FinishRun(Codec& codec, SafeOutput& target, ProgressReporter& progress, char* output,
                std::size_t postponed) {
    char* out = output;
    if (auto failure = codec.Finish(out)) {
        return failure;
    }
    if (auto failure = target.Write(output, static_cast<std::size_t>(out - output))) {
        return failure;
    }
    if constexpr (PostponedHeader<Codec>) {
        if (postponed > 0) {
            std::string header;
            if (auto failure = codec.TakeHeader(header)) {
                return failure;
            }
            if (auto failure = target.WriteAtStart(header.data(), header.size())) {
                return failure;
            }
        }
    }
    // A stop asked during the last block must not let the target be replaced.
    if (progress.StopRequested()) {
        return Failure{Cause::Stopped};
    }
    return target.Commit();
}

template <FormatCodec Codec>
Fault RunFormat(Codec& codec, RunSource& source, SafeOutput& target, ProgressReporter& progress) {
    ProgressPacer pacer(progress, source.Size());
    // A file of one block has nothing to overlap its writing with: a thread for it would
    // only cost its start and the hand-overs, which a batch of small files pays per file.
    const bool oneBlock = source.File().IsRegular() && source.Size() <= source.BlockSize();
    if (oneBlock) {
        target.WriteOnCallersThread();
    }
    // A header still being made gets its room at the start of a file of the run's own
    // and is written there at the end: the payload does not wait for it. A file of one
    // block has too little payload to go ahead of its header: the header goes out with
    // it, in one write, without the seek and the second write.
    std::size_t postponed = 0;
    if (auto failure = LeaveRoomForHeader(codec, target, !oneBlock, postponed)) {
        return failure;
    }
    // Written before it is read, like the source's buffer: no zero-filling at start-up.
    // Two, taken in turn: the target may still be writing the one before.
    const std::size_t capacity = codec.OutputCapacity(source.BlockSize());
    const std::array outputs{std::make_unique_for_overwrite<char[]>(capacity),
                             std::make_unique_for_overwrite<char[]>(capacity)};
    // Whatever way the run ends, no writing outlives the buffers.
    const struct WritingDone {
        SafeOutput& target;
        ~WritingDone() { target.WaitForWriting(); }
    } writingDone{target};
    std::size_t turn = 0;
    std::uint64_t done = 0;
    // Where units go side by side first, what is left of a block the run began on.
    std::string_view block;
    bool blockPending = false;
    if constexpr (BulkPrefix<Codec>) {
        if (auto failure = RunBulkAfterPrefix(codec, source, target, pacer, progress, done, block,
                                              blockPending)) {
            return failure;
        }
    } else if constexpr (BulkCodec<Codec>) {
        if (postponed > 0) {
            if (auto failure =
                    RunBulkAfterHeader(codec, source, target, pacer, progress, postponed, done)) {
                return failure;
            }
        }
    }
    for (;;) {
        if (!blockPending || block.empty()) {
            if (auto failure = source.Next(progress, block)) {
                return failure;
            }
        }
        blockPending = false;
        if (block.empty()) {
            break;
        }
        const auto* in = reinterpret_cast<const unsigned char*>(block.data());
        const auto* const inEnd = in + block.size();
        char* const output = outputs[turn++ % 2].get();
        char* out = output;
        while (in < inEnd) {
            const auto span = static_cast<std::size_t>(
                std::min<std::uint64_t>(inEnd - in, pacer.UntilNext(done)));
            if (auto failure = codec.Feed(in, span, out)) {
                return failure;
            }
            in += span;
            done += span;
            if (!pacer.Advance(done)) {
                return Failure{Cause::Stopped};
            }
        }
        if (auto failure = target.Write(output, static_cast<std::size_t>(out - output))) {
            return failure;
        }
        if (progress.StopRequested()) {
            return Failure{Cause::Stopped};
        }
    }
    if (auto failure = FinishRun(codec, target, progress, outputs[turn % 2].get(), postponed)) {
        return failure;
    }
    pacer.Finish();
    return std::nullopt;
}

} // namespace CryptMod

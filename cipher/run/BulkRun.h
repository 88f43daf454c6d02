// The bulk of a run whose codec places its output unit by unit (BulkCodec): two
// threads, the caller and a helper, each take the next block of units, read it from
// the source at its offset, code it and write it at its own place in the target. No
// block passes from one thread to another and none waits for another's: on two cores
// the whole of the work, reading and writing included, is shared out evenly.
//
// Only a regular source of a known size goes this way, into a file of the run's own:
// after an encoder's postponed header, or after the prefix a decoder takes first. The
// last unit and whatever the source has beyond the size it had when opened go through
// the usual loop after. A source that gets shorter meanwhile fails the run
// (SourceChanged): what was read of it no longer makes one file.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/HelperThread.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/run/FormatCodec.h"
#include "cipher/run/ProgressPacer.h"
#include "cipher/run/RunSource.h"
#include "cipher/run/SafeOutput.h"
#include "cipher/run/WriteBack.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

namespace CryptMod {

// Units a thread takes at a time: a block in and out stays in the processor's cache.
inline constexpr std::size_t BulkBlockUnits = 4;
// Below this many units the usual loop serves as well.
inline constexpr std::uint64_t LeastBulkUnits = 8;

// Reports every step of progress up to `done`, each as the usual loop would; false as
// soon as one asks to stop.
inline bool ReportUpTo(ProgressPacer& pacer, std::uint64_t done) {
    for (std::uint64_t next = pacer.UntilNext(0); next <= done; next = pacer.UntilNext(0)) {
        if (!pacer.Advance(next)) {
            return false;
        }
    }
    return true;
}

// Whether a run can go this way at all: a regular source read at offsets into a file
// of the run's own.
inline bool BulkPossible(const RunSource& source, const SafeOutput& target) {
    return InputFile::ReadsAtOffsets() && source.File().IsRegular() && target.CanWriteStartLater();
}

// Codes `units` units of source from `inStart` into target from `outStart`; `done` is
// then the count of source bytes dealt with, where the usual loop goes on. Of units
// that fail, the first is named.
template <BulkCodec Codec>
Fault RunBulk(Codec& codec, RunSource& source, SafeOutput& target, ProgressPacer& pacer,
              ProgressReporter& progress, std::uint64_t inStart, std::uint64_t outStart,
              std::uint64_t units, std::uint64_t& done) {
    static_assert(Codec::BulkLanes == 2);
    constexpr std::size_t unit = Codec::BulkUnit;
    constexpr std::size_t coded = Codec::BulkCodedUnit;
    std::atomic<std::uint64_t> nextBlock{0};
    std::atomic<std::uint64_t> finished{0}; // source bytes coded and written
    // The first unit that failed (units when none has): blocks after it are left alone,
    // those before it still done, so that it is the first failure that is named.
    std::atomic<std::uint64_t> firstFailed{units};
    std::atomic<bool> stopped{false};
    struct LaneFailure {
        std::uint64_t unit = 0;
        Fault failure;
    };
    std::array<LaneFailure, 2> failures;
    // Written before they are read; made here, so that no thread fails to make its own.
    std::array<std::unique_ptr<char[]>, 2> ins{
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * unit),
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * unit)};
    std::array<std::unique_ptr<char[]>, 2> outs{
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * coded),
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * coded)};

    // One block: read whole, coded, written; a failure names the unit it came from.
    const auto codeBlock = [&](std::size_t lane, std::uint64_t first, std::size_t count,
                               std::uint64_t& failedUnit) -> Fault {
        char* const in = ins[lane].get();
        failedUnit = first;
        for (std::size_t got = 0; got < count * unit;) {
            int error = 0;
            const std::int64_t read = source.File().ReadAt(in + got, count * unit - got,
                                                           inStart + first * unit + got, error);
            if (read < 0 && error == EINTR) {
                continue;
            }
            if (read < 0) {
                return Failure{Cause::ReadSource, source.Path(), error};
            }
            if (read == 0) {
                return Failure{Cause::SourceChanged, source.Path()};
            }
            got += static_cast<std::size_t>(read);
        }
        auto* const out = reinterpret_cast<unsigned char*>(outs[lane].get());
        for (std::size_t i = 0; i < count; ++i) {
            failedUnit = first + i;
            if (auto failure = codec.CodeUnit(lane, first + i,
                                              reinterpret_cast<const unsigned char*>(in) + i * unit,
                                              out + i * coded)) {
                return failure;
            }
        }
        failedUnit = first;
        return target.WriteAt(outs[lane].get(), count * coded, outStart + first * coded);
    };
    // Takes blocks until none is left before a failure or the run is to stop; the
    // caller's lane reports progress and asks whether to stop.
    const auto work = [&](std::size_t lane, bool caller) {
        std::uint64_t writeBackFrom = UINT64_MAX;
        std::uint64_t writeBackTo = 0;
        while (!stopped.load(std::memory_order_relaxed)) {
            const std::uint64_t first = nextBlock.fetch_add(1) * BulkBlockUnits;
            if (first >= units || first > firstFailed.load()) {
                break;
            }
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(BulkBlockUnits, units - first));
            std::uint64_t failedUnit = first;
            if (auto failure = codeBlock(lane, first, count, failedUnit)) {
                failures[lane] = {failedUnit, std::move(failure)};
                for (std::uint64_t seen = firstFailed.load();
                     failedUnit < seen && !firstFailed.compare_exchange_weak(seen, failedUnit);) {
                }
                break;
            }
            writeBackFrom = std::min(writeBackFrom, outStart + first * coded);
            writeBackTo = std::max(writeBackTo, outStart + (first + count) * coded);
            if (writeBackTo - writeBackFrom >= WriteBackStretch) {
                target.StartWriteBack(writeBackFrom, writeBackTo - writeBackFrom);
                writeBackFrom = UINT64_MAX;
                writeBackTo = 0;
            }
            const std::uint64_t all = finished.fetch_add(count * unit) + count * unit;
            if (caller && (!ReportUpTo(pacer, inStart + all) || progress.StopRequested())) {
                stopped = true;
            }
        }
    };

    std::unique_ptr<HelperThread> helper;
    try {
        helper = std::make_unique<HelperThread>();
    } catch (const std::system_error&) {
        // The caller alone takes every block: slower, as good.
    }
    if (helper) {
        helper->Start([&work] { work(0, false); });
    }
    work(1, true);
    if (helper) {
        helper->Wait();
    }
    if (stopped) {
        return Failure{Cause::Stopped};
    }
    const LaneFailure* named = nullptr;
    for (const LaneFailure& lane : failures) {
        if (lane.failure && (named == nullptr || lane.unit < named->unit)) {
            named = &lane;
        }
    }
    if (named != nullptr) {
        return named->failure;
    }
    done = inStart + units * unit;
    if (!ReportUpTo(pacer, done)) {
        return Failure{Cause::Stopped};
    }
    codec.SkipUnits(units);
    if (auto failure = source.SkipTo(done)) {
        return failure;
    }
    return target.LeaveRoomAtStart(static_cast<std::size_t>(outStart + units * coded));
}

// An encoder's units after its postponed header of `start` bytes.
template <BulkCodec Codec>
Fault RunBulkAfterHeader(Codec& codec, RunSource& source, SafeOutput& target, ProgressPacer& pacer,
                         ProgressReporter& progress, std::size_t start, std::uint64_t& done) {
    const std::uint64_t units = BulkPossible(source, target) ? codec.BulkUnits(source.Size()) : 0;
    if (units < LeastBulkUnits) {
        return std::nullopt;
    }
    return RunBulk(codec, source, target, pacer, progress, 0, start, units, done);
}

// A decoder's units after the prefix it takes from the source's first block. What is
// left of that block when they do not go this way is in `rest`, for the usual loop.
template <BulkPrefix Codec>
Fault RunBulkAfterPrefix(Codec& codec, RunSource& source, SafeOutput& target, ProgressPacer& pacer,
                         ProgressReporter& progress, std::uint64_t& done, std::string_view& rest,
                         bool& restPending) {
    if (!BulkPossible(source, target)) {
        return std::nullopt;
    }
    std::string_view first;
    if (auto failure = source.Next(progress, first)) {
        return failure;
    }
    std::size_t used = 0;
    if (auto failure = codec.FeedPrefix(reinterpret_cast<const unsigned char*>(first.data()),
                                        first.size(), used)) {
        return failure;
    }
    done = used;
    rest = first.substr(used);
    restPending = true;
    if (!ReportUpTo(pacer, done)) {
        return Failure{Cause::Stopped};
    }
    const std::uint64_t units = source.Size() > used ? codec.BulkUnits(source.Size() - used) : 0;
    if (first.empty() || units < LeastBulkUnits) {
        return std::nullopt;
    }
    restPending = false;
    return RunBulk(codec, source, target, pacer, progress, used, 0, units, done);
}

} // namespace CryptMod

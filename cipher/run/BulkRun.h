// The bulk of a run whose codec places its output unit by unit (BulkCodec): two
// threads, the caller and a helper, each take the next block of units, read it from
// the source at its offset, code it and write it at its own place in the target. No
// block passes from one thread to another and none waits for another's: on two cores
// the whole of the work, reading and writing included, is shared out evenly.
//
// Only a regular source of a known size goes this way, into a file of the run's own;
// the last unit and whatever the source has beyond the size it had when opened go
// through the usual loop after. A source that gets shorter meanwhile fails the run
// (SourceChanged): what was read of it no longer makes one file.
#pragma once

#include "cipher/Failure.h"
#include "cipher/HelperThread.h"
#include "cipher/ProgressReporter.h"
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

// Codes the first units of source into target after `start` bytes left for the header;
// `done` is then the count of source bytes dealt with, where the usual loop goes on.
template <BulkCodec Codec>
Outcome RunBulk(Codec& codec, RunSource& source, SafeOutput& target, ProgressPacer& pacer,
                ProgressReporter& progress, std::size_t start, std::uint64_t& done) {
    static_assert(Codec::BulkLanes == 2);
    constexpr std::size_t unit = Codec::BulkUnit;
    constexpr std::size_t coded = Codec::BulkCodedUnit;
    const std::uint64_t units =
        InputFile::ReadsAtOffsets() && source.File().IsRegular() && target.CanWriteStartLater()
            ? codec.BulkUnits(source.Size())
            : 0;
    if (units < LeastBulkUnits) {
        return std::nullopt;
    }
    const std::uint64_t blocks = (units + BulkBlockUnits - 1) / BulkBlockUnits;
    std::atomic<std::uint64_t> nextBlock{0};
    std::atomic<std::uint64_t> finished{0}; // source bytes coded and written
    std::atomic<bool> stop{false};
    std::array<Outcome, 2> failures;
    // Written before they are read; made here, so that no thread fails to make its own.
    std::array<std::unique_ptr<char[]>, 2> ins{
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * unit),
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * unit)};
    std::array<std::unique_ptr<char[]>, 2> outs{
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * coded),
        std::make_unique_for_overwrite<char[]>(BulkBlockUnits * coded)};

    // One block: read whole, coded, written. A failure in `failure`.
    const auto codeBlock = [&](std::size_t lane, std::uint64_t block) -> Outcome {
        const std::uint64_t first = block * BulkBlockUnits;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(BulkBlockUnits, units - first));
        char* const in = ins[lane].get();
        for (std::size_t got = 0; got < count * unit;) {
            int error = 0;
            const std::int64_t read =
                source.File().ReadAt(in + got, count * unit - got, first * unit + got, error);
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
            if (auto failure = codec.CodeUnit(lane, first + i,
                                              reinterpret_cast<const unsigned char*>(in) + i * unit,
                                              out + i * coded)) {
                return failure;
            }
        }
        return target.WriteAt(outs[lane].get(), count * coded, start + first * coded);
    };
    // Takes blocks until none is left or the run is to stop; the caller's lane reports
    // progress and asks whether to stop.
    const auto work = [&](std::size_t lane, bool caller) {
        std::uint64_t writeBackFrom = start + units * coded;
        std::uint64_t writeBackTo = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            const std::uint64_t block = nextBlock.fetch_add(1);
            if (block >= blocks) {
                break;
            }
            if (auto failure = codeBlock(lane, block)) {
                failures[lane] = std::move(failure);
                stop = true;
                break;
            }
            const std::uint64_t first = block * BulkBlockUnits;
            const std::uint64_t count = std::min<std::uint64_t>(BulkBlockUnits, units - first);
            writeBackFrom = std::min(writeBackFrom, start + first * coded);
            writeBackTo = std::max(writeBackTo, start + (first + count) * coded);
            if (writeBackTo - writeBackFrom >= WriteBackStretch) {
                target.StartWriteBack(writeBackFrom, writeBackTo - writeBackFrom);
                writeBackFrom = start + units * coded;
                writeBackTo = 0;
            }
            const std::uint64_t all = finished.fetch_add(count * unit) + count * unit;
            if (caller && (!ReportUpTo(pacer, all) || progress.StopRequested())) {
                failures[lane] = Failure{Cause::Stopped};
                stop = true;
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
    for (auto& failure : failures) {
        if (failure) {
            return failure;
        }
    }
    done = units * unit;
    if (!ReportUpTo(pacer, done)) {
        return Failure{Cause::Stopped};
    }
    codec.SkipUnits(units);
    if (auto failure = source.SkipTo(done)) {
        return failure;
    }
    return target.LeaveRoomAtStart(static_cast<std::size_t>(start + units * coded));
}

} // namespace CryptMod

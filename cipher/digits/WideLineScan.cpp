#include "cipher/digits/WideLineScan.h"

#include <atomic>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_WIDE_LINES 1
#include <immintrin.h>
#if !defined(__clang__)
// GCC 12's AVX-512 headers begin some results from a register left undefined on purpose,
// and its own warning then reports it (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace CryptMod {
namespace {

std::atomic<bool> switchedOn{true};

#if VELMORA_WIDE_LINES

// Only the functions that use it are built for it; the rest of the program runs anywhere.
#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,lzcnt,popcnt")))

bool ProcessorHasIt() {
    // The checks include the system's support for the vector registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
}

// One bit per byte of a 64-byte window, byte 0 in bit 0.
struct Window {
    std::uint64_t lineFeeds;
    std::uint64_t carriageReturns;
    std::uint64_t digits; // "0" or "1"
    std::uint64_t marked; // a digit's value, and every line end
    std::uint64_t Ends() const { return lineFeeds | carriageReturns; }
    // Anything that is neither a digit nor a line end.
    std::uint64_t Others() const { return ~(Ends() | digits); }
};

WIDE_TARGET inline Window ReadWindow(const unsigned char* text) {
    const __m512i bytes = _mm512_loadu_si512(text);
    Window window{};
    window.lineFeeds = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    window.carriageReturns = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    window.digits = _mm512_cmpeq_epi8_mask(
        _mm512_and_si512(bytes, _mm512_set1_epi8(static_cast<char>(0xFE))), _mm512_set1_epi8('0'));
    window.marked =
        (_mm512_test_epi8_mask(bytes, _mm512_set1_epi8(1)) & window.digits) | window.Ends();
    return window;
}

// In each lane, the bits of a window and of the one after it from the lane's start on.
WIDE_TARGET inline __m512i FromStarts(std::uint64_t here, std::uint64_t after, __m512i starts,
                                      __m512i rest) {
    // A shift by 64 or more gives 0 here, unlike the scalar one: a line at byte 0 takes
    // nothing from the window after.
    return _mm512_or_si512(
        _mm512_srlv_epi64(_mm512_set1_epi64(static_cast<long long>(here)), starts),
        _mm512_sllv_epi64(_mm512_set1_epi64(static_cast<long long>(after)), rest));
}

WIDE_TARGET void ScanWindows(LineScanState& state, const unsigned char* end, std::size_t windows,
                             std::uint16_t* indices, LineCheckpoint* checkpoints,
                             std::size_t* checkpointCount, const unsigned char* block) {
    const unsigned char* window = state.at;
    if (windows == 0 || end - window < 128) {
        return;
    }
    const __m512i positions = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i one = _mm512_set1_epi64(1);
    std::uint64_t crBefore = state.afterCr ? 1 : 0; // the byte before the window
    std::uint64_t digitBefore = 0;                  // state.at is a line boundary
    std::uint64_t emptyLines = state.emptyLines;    // through the windows taken
    std::uint32_t taken = state.indices;
    // The boundary after the last line taken, and the empty lines before it.
    const unsigned char* boundary = state.at;
    std::uint64_t emptyBefore = state.emptyLines;
    std::size_t count = checkpointCount != nullptr ? *checkpointCount : 0;
    Window current = ReadWindow(window);
    for (; windows > 0 && end - window >= 128; --windows, window += 64) {
        const Window next = ReadWindow(window + 64);
        if ((current.Others() | next.Others()) != 0) {
            break;
        }
        const std::uint64_t afterDigits = (current.digits << 1) | digitBefore;
        const std::uint64_t starts = current.digits & ~afterDigits;
        const auto lines = static_cast<unsigned>(std::popcount(starts));
        // Lines of at least seven digits and a line end: at most eight start in a window.
        if (lines > 8) {
            break;
        }
        // One lane a line, in order.
        const __m512i laneStarts = _mm512_cvtepu8_epi64(
            _mm512_castsi512_si128(_mm512_maskz_compress_epi8(starts, positions)));
        const __m512i rest = _mm512_sub_epi64(_mm512_set1_epi64(64), laneStarts);
        const __m512i ends = FromStarts(current.Ends(), next.Ends(), laneStarts, rest);
        const __m512i marked = FromStarts(current.marked, next.marked, laneStarts, rest);
        // Up to and with the line's first line end; 255, 511 or 1023 for a line of seven
        // to nine digits. No end within 64 bytes gives all bits.
        const __m512i through = _mm512_xor_si512(ends, _mm512_sub_epi64(ends, one));
        const auto live = static_cast<__mmask8>((1U << lines) - 1);
        if (_mm512_mask_cmpgt_epu64_mask(live, _mm512_sub_epi64(through, _mm512_set1_epi64(255)),
                                         _mm512_set1_epi64(768)) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + taken),
                         _mm512_cvtepi64_epi16(_mm512_and_si512(marked, through)));
        taken += lines;
        // A line ends at each CR, and at each LF that does not complete a CR LF; one that
        // follows no digit ends an empty line.
        const std::uint64_t lineEnds =
            current.carriageReturns |
            (current.lineFeeds & ~((current.carriageReturns << 1) | crBefore));
        const std::uint64_t emptyEnds = lineEnds & ~afterDigits;
        emptyLines += static_cast<unsigned>(std::popcount(emptyEnds));
        if (starts != 0) {
            // The boundary moves past the window's last line, which may end in the next.
            const auto last = static_cast<unsigned>(63 - std::countl_zero(starts));
            const std::uint64_t endsFromLast =
                (current.Ends() >> last) | ((next.Ends() << 1) << (63 - last));
            const unsigned after = last + static_cast<unsigned>(std::countr_zero(endsFromLast)) + 1;
            boundary = window + after;
            // Empty lines after the boundary are counted again from there.
            emptyBefore =
                emptyLines -
                (after < 64 ? static_cast<unsigned>(std::popcount(emptyEnds >> after)) : 0U);
            if (checkpoints != nullptr) {
                checkpoints[count++] = {static_cast<std::uint32_t>(boundary - block), taken,
                                        taken + static_cast<std::uint32_t>(emptyBefore)};
            }
        }
        crBefore = current.carriageReturns >> 63;
        digitBefore = current.digits >> 63;
        current = next;
    }
    if (boundary != state.at) {
        state.afterCr = boundary[-1] == '\r';
    }
    // A window left unfinished wrote no indices: all taken are before the boundary.
    state.at = boundary;
    state.emptyLines = emptyBefore;
    state.indices = taken;
    if (checkpointCount != nullptr) {
        *checkpointCount = count;
    }
}

#endif

} // namespace

bool WideLineScanAvailable() {
#if VELMORA_WIDE_LINES
    static const bool processorHasIt = ProcessorHasIt();
    return processorHasIt && switchedOn.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void SwitchWideLineScan(bool on) {
    switchedOn.store(on, std::memory_order_relaxed);
}

void ScanWideLines([[maybe_unused]] LineScanState& state, [[maybe_unused]] const unsigned char* end,
                   [[maybe_unused]] std::size_t windows, [[maybe_unused]] std::uint16_t* indices,
                   [[maybe_unused]] LineCheckpoint* checkpoints,
                   [[maybe_unused]] std::size_t* checkpointCount,
                   [[maybe_unused]] const unsigned char* block) {
#if VELMORA_WIDE_LINES
    ScanWindows(state, end, windows, indices, checkpoints, checkpointCount, block);
#endif
}

} // namespace CryptMod

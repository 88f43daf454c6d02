// Finding regular digit lines 64 bytes at a time with AVX-512, where the processor has it.
//
// The portable scan takes each window up to its last line end, so that the next window
// starts at a line boundary: every window waits for the one before to be searched, and
// lines are taken one by one. Here windows are fixed, 64 bytes after 64 bytes, so loads and
// searches of one window do not wait for the last; a line that runs into the next window
// reads it too, and all lines starting in a window are taken at once, one per vector lane.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CryptMod {

// A point between lines where taking the lines found so far can stop.
struct LineCheckpoint {
    std::uint32_t offset;  // from a block's start: the byte after a line end
    std::uint32_t indices; // lines with digits before it, in the scan
    std::uint32_t lines;   // all lines before it, empty ones too, in the scan
};

// Where a scan stands: at a line boundary.
struct LineScanState {
    const unsigned char* at;
    bool afterCr;             // the byte before `at` is a CR
    std::uint32_t indices;    // table indices written so far
    std::uint64_t emptyLines; // empty lines before `at`
};

// Whether ScanWideLines runs here: an x86-64 processor with AVX-512 BW and VBMI2, and not
// switched off.
bool WideLineScanAvailable();
// For tests, which compare the two scans: off, only the portable one runs.
void SwitchWideLineScan(bool on);

// Scans lines of 7 to 9 digits ("0"/"1") ended by CR LF, LF or a lone CR, empty lines
// among them, from state.at up to `windows` windows of 64 bytes, each with another 64 bytes
// to read after it before `end`. Writes each line's table index, (1 << length) | digits,
// at indices[state.indices...]; the array needs room for 8 more than the lines found.
// With `checkpoints`, writes one after each window that starts a line, from
// checkpoints[*checkpointCount], offsets counted from `block`, lines as the indices and
// empty lines of `state` count them.
// Stops at a line boundary before the first window that holds anything else; the portable
// scan takes over there. Requires WideLineScanAvailable().
void ScanWideLines(LineScanState& state, const unsigned char* end, std::size_t windows,
                   std::uint16_t* indices, LineCheckpoint* checkpoints = nullptr,
                   std::size_t* checkpointCount = nullptr, const unsigned char* block = nullptr);

} // namespace CryptMod

// The two directions of the digit-line format, fed block by block.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/digits/DigitLines.h"
#include "cipher/digits/LineTables.h"
#include "cipher/digits/WideLineScan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace CryptMod {

// Turns bytes into digit lines, the password used cyclically from its first character.
class LineEncoder {
public:
    explicit LineEncoder(const PasswordTables& tables) : tables_(tables) {}

    // Output room needed for a block of the given size.
    static std::size_t OutputCapacity(std::size_t block) {
        return block * sizeof(EncodedLine::bytes);
    }

    // Encodes size bytes into out, advancing out.
    Fault Feed(const unsigned char* data, std::size_t size, char*& out);
    Fault Finish(char*&) const { return std::nullopt; }

private:
    const PasswordTables& tables_;
    std::size_t position_ = 0;
};

// The whole lines of part of a block, found ahead of its decoding (on the thread that
// read the block, while the run decodes the block before). Finding where lines start and
// end and reading their digits is most of the work of decoding, and none of it depends on
// the password's position, which only the lines before tell. The scan starts after the
// block's first line end and stops before the first line that is not 7 to 9 digits.
class ScannedLines {
public:
    using Checkpoint = LineCheckpoint;

    // Scans block[0, size) up to its first `limit` bytes.
    void Scan(const unsigned char* block, std::size_t size, std::size_t limit);

    const unsigned char* Block() const { return block_; }
    const std::vector<Checkpoint>& Checkpoints() const { return checkpoints_; }
    // The table index of each line with digits, (1 << length) | digits.
    const std::uint16_t* Indices() const { return indices_.data(); }

private:
    void Clear();
    void ScanUpTo(const unsigned char* block, std::size_t size, std::size_t limit);

    const unsigned char* block_ = nullptr;
    std::vector<std::uint16_t> indices_;
    std::vector<Checkpoint> checkpoints_; // the first one at the scan's start
};

// Turns digit lines back into bytes. Lines may end in CR LF, LF or a lone CR; empty
// lines are skipped and use no password character. Anything else fails: a line that
// is not 7 to 9 characters "0"/"1", one that no byte encrypts to under the password
// (out of range, or of a length the byte it stands for would not have), or text that
// stops inside a line. The last line may lack its line end.
class LineDecoder {
public:
    // source names the file in the failure of a last line cut short.
    explicit LineDecoder(const PasswordTables& tables, std::filesystem::path source = {})
        : tables_(tables), source_(std::move(source)) {}

    // A line of a block needs at least seven digits and a line end, but the first may
    // have begun in the previous block.
    static std::size_t OutputCapacity(std::size_t block) {
        return block / digits::ShortestLine + 1;
    }

    // Decodes size bytes of text into out, advancing out.
    Fault Feed(const unsigned char* text, std::size_t size, char*& out);
    // The writer ends every line, but tools that edit or transfer the file may drop the
    // final line end: a last line that decodes gives its byte into out. One that does
    // not (too few digits, or a line its byte would not have) has been cut short.
    Fault Finish(char*& out);

    // The lines found ahead in the block that the next Feed calls decode, or none. The
    // lines are taken from there as whole runs of checkpoints; a run with a line that no
    // byte encrypts to is decoded line by line again, which says where.
    void UseScanned(const ScannedLines* scanned) {
        scanned_ = scanned;
        scannedAt_ = 0;
    }

private:
    // Decodes the scanned lines from checkpoint scannedAt_ to `to`; false, with nothing
    // written, when one of them does not decode.
    bool TakeScanned(std::size_t to, char*& out);
    // Decodes `count` table indices into out; false, with out and the password's position
    // left as they were, when one of them does not decode.
    bool DecodeIndices(const std::uint16_t* index, std::size_t count, char*& out);
    // The whole lines from text on that the wide scan finds, a cache-sized piece at a time.
    const unsigned char* WideLines(const unsigned char* text, const unsigned char* end, char*& out);
    // Where the serial decoding may run to before the scanned lines take over.
    const unsigned char* ScannedStop(const unsigned char* text, const unsigned char* end);
    const unsigned char* WholeLines(const unsigned char* text, const unsigned char* end,
                                    char*& out);
    Fault Step(unsigned c, char*& out);
    bool Emit(unsigned index, char*& out);

    const PasswordTables& tables_;
    const std::filesystem::path source_;
    std::size_t position_ = 0;
    // The digits of the current line so far, the first in the lowest bit.
    unsigned digits_ = 0;
    unsigned length_ = 0;
    std::uint64_t line_ = 1; // for messages, counting from 1
    bool afterCr_ = false;
    const ScannedLines* scanned_ = nullptr;
    std::size_t scannedAt_ = 0; // the next checkpoint of scanned_ not yet behind
    // The table indices of a piece found by the wide scan, and room for its spare lanes.
    static constexpr std::size_t WideWindows = 256;
    std::array<std::uint16_t, WideWindows * 8 + 8> wideIndices_;
};

} // namespace CryptMod

// The ASCII armor of age files: strict PEM with the label "AGE ENCRYPTED FILE",
// padded base64 in lines of 64 columns, the last one shorter or full. The reader
// accepts whitespace before and after the block and LF or CR LF line ends, nothing
// else: no other lines, no short line but the last, only canonical base64.
//
// Both sides handle runs of full lines as whole blocks: the writer encodes a block in
// one call and lays its text out in lines, the reader checks the line ends of a run,
// gathers the lines' text and decodes it in one call. Anything a block does not take
// (a short, padded or odd line, the begin and end lines) goes line by line.
#pragma once

#include "cipher/age/AgeFormat.h"
#include "cipher/core/Failure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace CryptMod::age {

inline constexpr std::size_t ArmorColumns = 64;
inline constexpr std::size_t ArmorLineBytes = ArmorColumns / 4 * 3;

class ArmorWriter {
public:
    // Room for the output of `size` bytes of input, the end line and the begin line.
    static std::size_t OutputCapacity(std::size_t size) {
        return (size / ArmorLineBytes + 2) * (ArmorColumns + 1) + 2 * (ArmorBeginLine.size() + 1);
    }

    void Feed(const unsigned char* data, std::size_t size, char*& out);
    void Finish(char*& out);

private:
    void Line(const unsigned char* bytes, std::size_t size, char*& out);
    // Writes `lines` full lines of data.
    void Lines(const unsigned char* data, std::size_t lines, char*& out);

    std::unique_ptr<char[]> text_; // a block's text before it is cut into lines
    bool begun_ = false;
    std::array<unsigned char, ArmorLineBytes> partial_{};
    std::size_t partialSize_ = 0;
};

class ArmorReader {
public:
    // Decodes text of any split into out (at most three bytes for four characters).
    Fault Feed(const unsigned char* text, std::size_t size, unsigned char*& out);
    Fault Finish(unsigned char*& out);

private:
    enum class State { BeforeBegin, Body, AfterEnd };
    // Decodes the run of full lines at text (up to size bytes) that can go as whole
    // blocks; returns the bytes of text used.
    std::size_t TakeFullLines(const unsigned char* text, std::size_t size, unsigned char*& out);
    Fault Take(char c, unsigned char*& out);
    Fault EndOfLine(unsigned char*& out);
    Failure Fail() const { return Failure{Cause::AgeArmor, {}, 0, lineNumber_}; }

    State state_ = State::BeforeBegin;
    std::array<char, ArmorColumns + 1> line_{};
    std::size_t lineSize_ = 0;
    bool afterCr_ = false;
    bool lastDataLine_ = false; // a short or padded line was seen: only the end may follow
    bool anyData_ = false;
    std::uint64_t lineNumber_ = 1;
    // Lines before this one go line by line: a block of them was refused, and the
    // line that was to blame is named that way.
    std::uint64_t lineByLineUntil_ = 0;
    std::unique_ptr<char[]> text_; // a block's lines gathered without their line ends
};

} // namespace CryptMod::age

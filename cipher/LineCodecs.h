// The two directions of the digit-line format, fed block by block.
#pragma once

#include "Failure.h"
#include "LineTables.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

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
    Outcome Feed(const unsigned char* data, std::size_t size, char*& out);
    Outcome Finish(const std::filesystem::path&, char*&) const { return std::nullopt; }

private:
    const PasswordTables& tables_;
    std::size_t position_ = 0;
};

// Turns digit lines back into bytes. Lines may end in CR LF, LF or a lone CR; empty
// lines are skipped and use no password character. Anything else fails: a line that
// is not 7 to 9 characters "0"/"1", one that no byte encrypts to under the password
// (out of range, or of a length the byte it stands for would not have), or text that
// stops inside a line. The last line may lack its line end.
class LineDecoder {
public:
    explicit LineDecoder(const PasswordTables& tables) : tables_(tables) {}

    // A line of a block needs at least seven digits and a line end, but the first may
    // have begun in the previous block.
    static std::size_t OutputCapacity(std::size_t block) { return block / 7 + 1; }

    // Decodes size bytes of text into out, advancing out.
    Outcome Feed(const unsigned char* text, std::size_t size, char*& out);
    // The writer ends every line, but tools that edit or transfer the file may drop the
    // final line end: a last line that decodes gives its byte into out. One that does
    // not (too few digits, or a line its byte would not have) has been cut short.
    Outcome Finish(const std::filesystem::path& path, char*& out);

private:
    const unsigned char* WholeLines(const unsigned char* text, const unsigned char* end,
                                    char*& out);
    Outcome Step(unsigned c, char*& out);
    bool Emit(unsigned index, char*& out);

    const PasswordTables& tables_;
    std::size_t position_ = 0;
    // The digits of the current line so far, the first in the lowest bit.
    unsigned digits_ = 0;
    unsigned length_ = 0;
    std::uint64_t line_ = 1; // for messages, counting from 1
    bool afterCr_ = false;
};

} // namespace CryptMod

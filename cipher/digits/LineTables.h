// Lookup tables for whole-file runs: for each distinct password character, the digit
// lines of all 256 bytes (with their CR LF) and the inverse map from a line back to
// its byte. They are built from EncryptChar, so the file routines cannot drift from
// the per-character cipher.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace CryptMod {

// One encrypted line with its CR LF, padded to 16 bytes so it can be copied whole.
struct EncodedLine {
    std::array<char, 16> bytes;
    std::uint8_t length; // digits + 2
};

struct KeyTables {
    std::array<EncodedLine, 256> encode;
    // The byte a digit line decodes to, or -1 when no byte encrypts to that line under
    // this character. Indexed by (1 << length) | digits, the line's first digit in the
    // lowest bit: 128..255 for lines of 7 digits, 256..511 for 8, 512..1023 for 9.
    std::array<std::int16_t, 1024> decode;
};

// The tables of each password position, shared between positions with the same code.
class PasswordTables {
public:
    explicit PasswordTables(std::string_view codes);
    // The tables and their order give the password away: wiped when done.
    ~PasswordTables();
    PasswordTables(const PasswordTables&) = delete;
    PasswordTables& operator=(const PasswordTables&) = delete;
    std::size_t size() const { return byPosition_.size(); }
    const KeyTables& at(std::size_t position) const { return *byPosition_[position]; }
    // The tables of positions 0 to size() - 1, for loops that keep the pointer local.
    const KeyTables* const* positions() const { return byPosition_.data(); }

    // Decodes `count` table indices (each 128..1023) into out, the position advancing by
    // one a line from `position`. False when a line does not decode: out's bytes are then
    // of no use and `position` stays.
    bool DecodeRun(const std::uint16_t* indices, std::size_t count, std::size_t& position,
                   char* out) const;

private:
    std::vector<std::unique_ptr<KeyTables>> distinct_;
    std::vector<const KeyTables*> byPosition_;
    // The decode table of each position, and of the first eight again after the last: a
    // run takes eight lines at a time without stepping the position between them.
    std::vector<const std::int16_t*> decodeAt_;
};

} // namespace CryptMod

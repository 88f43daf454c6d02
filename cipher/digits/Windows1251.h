// Password characters take part in the cipher through their single-byte codes in
// Windows-1251, the Russian code page of the systems the format was made on, so that a
// password typed in Cyrillic gives the same codes, and the same files, everywhere.
#pragma once

#include "cipher/core/Secret.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace CryptMod {

// Result of turning UTF-8 text into Windows-1251 codes. On failure, badIndex is the
// 0-based character position of the first character that cannot be converted (or
// that is not valid UTF-8) and codes is empty.
struct CodePageText {
    SecretText codes; // a password's, and wiped as such
    std::optional<std::size_t> badIndex;
    bool ok() const { return !badIndex.has_value(); }
};

// Converts UTF-8 text into Windows-1251 codes. A character the code page cannot
// represent is an error rather than a "?", so that two different passwords never
// encrypt alike.
CodePageText ToWindows1251(std::string_view utf8);

// The Unicode code point of a Windows-1251 code.
char32_t FromWindows1251(unsigned char code);

// Windows-1251 codes back to UTF-8 text; the inverse of ToWindows1251.
std::string Windows1251ToUtf8(std::string_view codes);

} // namespace CryptMod

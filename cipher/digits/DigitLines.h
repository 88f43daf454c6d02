// The digit-line format as a whole: its grammar, how a file in it looks from its first
// bytes, and the password's codes it works with.
//
// An encrypted file is plain text, one line of ShortestLine to LongestLine digits
// "0"/"1" per source byte, each followed by CR LF. Readers also take LF and a lone CR as
// line ends and skip empty lines.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/Secret.h"

#include <string_view>

namespace CryptMod::digits {

inline constexpr unsigned ShortestLine = 7; // bytes 0 to 27
inline constexpr unsigned LongestLine = 9;  // bytes 156 to 255

constexpr bool IsLineEnd(unsigned char c) {
    return c == '\r' || c == '\n';
}

// True when the first non-empty line of firstBytes is a digit line with its line end.
bool LooksLikeDigitLines(std::string_view firstBytes);

// The password's Windows-1251 codes in `codes`, or why it cannot be used: empty, or a
// character the code page does not have (its 1-based position).
Fault PasswordCodes(std::string_view password, SecretText& codes);

} // namespace CryptMod::digits

// The per-character cipher: one source byte and one password code become one line of
// binary digits, and back.
//
// Both codes are raised by 100 before they are written in binary, so every line has
// 7 (bytes 0-27), 8 (28-155) or 9 (156-255) digits. The password's digits are padded
// with zeros on the left up to the line's length and combined digit by digit with
// exclusive-or; when the password's digit string is the longer one, only its leftmost
// digits take part. These routines are the reference for the file format: the file
// routines build their lookup tables from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace CryptMod {

// Binary digits of a, most significant first, without leading zeros; "0" for a <= 0.
std::string IntToBin(std::int16_t a);

// The number a digit string stands for. Each character weighs its decimal value
// ("2" counts as 2, a non-digit as 0) times the power of two of its position, so
// "20" is 4 and "1x1" is 5. Throws std::overflow_error beyond the 32-bit range.
std::int32_t BinToInt(std::string_view digits);

// The digit line for the first byte of dataChar under the first byte of keyChar.
// Throws std::invalid_argument when either is empty.
std::string EncryptChar(std::string_view dataChar, std::string_view keyChar);

// The one-byte string that a digit line stands for under the first byte of keyChar.
// Throws std::invalid_argument when keyChar is empty or the line decodes outside
// 0..255, std::overflow_error when the line has too many significant digits.
std::string DecryptChar(std::string_view line, std::string_view keyChar);

} // namespace CryptMod

/*
 * Encrypts one byte at a time: its code and the password's code are raised by CodeOffset, written
 * in binary and combined digit by digit with exclusive-or. Decryption repeats the exclusive-or and
 * reads the result back through BinToInt. DigitValue lets any non-digit count as zero.
 */
#include "cipher/digits/DigitCipher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace CryptMod {
namespace {

constexpr int CodeOffset = 100;

// Only the first byte counts, read unsigned so codes run 0 to 255; an empty view throws with
// `what`.
int CodeOf(std::string_view ch, const char* what) {
    if (ch.empty()) {
        throw std::invalid_argument(what);
    }
    return static_cast<unsigned char>(ch.front());
}

// The numeric value of a character as the digit rules see it: 0-9 for the decimal
// digits, 0 for everything else.
int DigitValue(char c) {
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// The raised password code's digits, padded with zeros on the left to at least width.
std::string PaddedKey(int keyCode, std::size_t width) {
    // A key longer than width is kept whole, and callers read only its first width digits. Code
    // 200 becomes 300, "100101100", of which a 7-digit line uses "1001011".
    std::string key = IntToBin(static_cast<std::int16_t>(keyCode + CodeOffset));
    if (key.size() < width) {
        key.insert(0, width - key.size(), '0');
    }
    return key;
}

} // namespace

std::string IntToBin(std::int16_t a) {
    if (a <= 0) {
        return "0";
    }
    std::string digits;
    // Scans from bit 15 down and starts writing at the first set bit, so 110 gives "1101110".
    for (int bit = 15; bit >= 0; --bit) {
        const bool set = ((a >> bit) & 1) != 0;
        if (set || !digits.empty()) {
            digits += set ? '1' : '0';
        }
    }
    return digits;
}

std::int32_t BinToInt(std::string_view digits) {
    double result = 0;
    const std::size_t count = digits.size();
    for (std::size_t i = 0; i < count; ++i) {
        const int value = DigitValue(digits[i]);
        if (value == 0) {
            continue;
        }
        // The exponent is capped at 4096, past where a double overflows, so the cast stays valid
        // and a too-long string throws below.
        result +=
            value * std::ldexp(1.0, static_cast<int>(std::min<std::size_t>(count - 1 - i, 4096)));
        result = std::nearbyint(result);
        if (result > std::numeric_limits<std::int32_t>::max()) {
            throw std::overflow_error("digit string exceeds the 32-bit range");
        }
    }
    return static_cast<std::int32_t>(result);
}

std::string EncryptChar(std::string_view dataChar, std::string_view keyChar) {
    const int dataCode = CodeOf(dataChar, "empty source character");
    const int keyCode = CodeOf(keyChar, "empty password character");
    const std::string data = IntToBin(static_cast<std::int16_t>(dataCode + CodeOffset));
    const std::string key = PaddedKey(keyCode, data.size());
    // The line keeps the data's length, leading zeros included: 1101110 (byte 10) under 1001011
    // gives 0100101.
    std::string line(data.size(), '0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        line[i] = static_cast<char>('0' + (DigitValue(data[i]) ^ DigitValue(key[i])));
    }
    return line;
}

std::string DecryptChar(std::string_view line, std::string_view keyChar) {
    const int keyCode = CodeOf(keyChar, "empty password character");
    const std::string key = PaddedKey(keyCode, line.size());
    std::string mixed;
    mixed.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        mixed += std::to_string(DigitValue(line[i]) ^ DigitValue(key[i]));
    }
    // Decoding that line under code 200 gives 1101110, which is 110, so byte 10; anything outside
    // 0..255 after subtracting throws.
    const std::int32_t value = BinToInt(mixed) - CodeOffset;
    if (value < 0 || value > 255) {
        throw std::invalid_argument("digit line decodes outside 0..255");
    }
    return std::string(1, static_cast<char>(static_cast<unsigned char>(value)));
}

} // namespace CryptMod

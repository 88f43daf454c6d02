/*
 * Tells from a file's first bytes whether it looks like digit lines, and turns a password into its
 * Windows-1251 codes or the reason it cannot be used.
 */
#include "cipher/digits/DigitLines.h"

#include "cipher/digits/Windows1251.h"

namespace CryptMod::digits {

bool LooksLikeDigitLines(std::string_view bytes) {
    // Empty lines before the first digit line are skipped, as the decoder skips them.
    std::size_t i = 0;
    while (i < bytes.size() && IsLineEnd(static_cast<unsigned char>(bytes[i]))) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < bytes.size() && (bytes[i] == '0' || bytes[i] == '1')) {
        ++digits;
        ++i;
    }
    // A run of digits that reaches the end of the bytes without a line end does not count.
    return digits >= ShortestLine && digits <= LongestLine && i < bytes.size() &&
           IsLineEnd(static_cast<unsigned char>(bytes[i]));
}

Fault PasswordCodes(std::string_view password, SecretText& codes) {
    if (password.empty()) {
        return Failure{Cause::EmptyPassword};
    }
    CodePageText converted = ToWindows1251(password);
    if (!converted.ok()) {
        // badIndex counts from 0, and the failure counts from 1, so the first character is
        // position 1.
        return Failure{Cause::PasswordChar, {}, 0, *converted.badIndex + 1};
    }
    codes = std::move(converted.codes);
    return std::nullopt;
}

} // namespace CryptMod::digits

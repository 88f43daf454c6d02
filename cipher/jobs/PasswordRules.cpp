#include "cipher/jobs/PasswordRules.h"

#include "cipher/core/Secret.h"
#include "cipher/digits/DigitLines.h"

namespace CryptMod {

Fault PasswordProblem(std::string_view utf8, FileFormat format) {
    if (utf8.empty()) {
        return Failure{Cause::EmptyPassword};
    }
    if (utf8.size() > LongestPassword) {
        return Failure{Cause::PasswordTooLong};
    }
    if (utf8.find('\0') != std::string_view::npos) {
        return Failure{Cause::PasswordNul};
    }
    if (format == FileFormat::DigitLines) {
        SecretText codes;
        return digits::PasswordCodes(utf8, codes);
    }
    return std::nullopt;
}

std::size_t CountCharacters(std::string_view utf8) {
    std::size_t count = 0;
    for (const unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

bool IsShortPassword(std::string_view utf8) {
    return CountCharacters(utf8) <= ShortPasswordCharacters;
}

} // namespace CryptMod

#include "cipher/jobs/PasswordStrength.h"

#include "cipher/core/Secret.h"
#include "cipher/jobs/PasswordRules.h"

#include <zxcvbn.h>

#include <algorithm>
#include <array>

namespace CryptMod {
namespace {

// The least bits of guessing of each level above VeryWeak. A file is attacked offline,
// where a guesser tries many millions of passwords a second: under 40 bits falls in
// hours, 60 bits is beyond a single computer, 80 bits beyond anyone's.
struct Level {
    double bits;
    PasswordStrength strength;
};
constexpr std::array<Level, 4> Levels = {{
    {20, PasswordStrength::Weak},
    {40, PasswordStrength::Medium},
    {60, PasswordStrength::Strong},
    {80, PasswordStrength::VeryStrong},
}};

} // namespace

double GuessingBits(std::string_view utf8) {
    if (utf8.empty()) {
        return 0;
    }
    // The estimator takes a C string: a copy of its own, ended by a zero and wiped when
    // it goes. A password with a zero byte in it is counted up to that byte.
    const SecretText copy(utf8);
    const double bits = ZxcvbnMatch(copy.str().c_str(), nullptr, nullptr);
    return std::min(bits, MostBitsPerCharacter * static_cast<double>(CountCharacters(utf8)));
}

PasswordStrength StrengthOfBits(double bits) {
    PasswordStrength strength = PasswordStrength::VeryWeak;
    for (const Level& level : Levels) {
        if (bits >= level.bits) {
            strength = level.strength;
        }
    }
    return strength;
}

PasswordStrength EstimateStrength(std::string_view utf8) {
    return StrengthOfBits(GuessingBits(utf8));
}

} // namespace CryptMod

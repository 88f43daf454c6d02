/*
 * Makes passwords from a 31-character alphabet in dash-separated groups of four.
 * MadePasswordCharacters sets the length that MakePassword draws.
 */
#include "cipher/jobs/PasswordMaker.h"

#include "cipher/age/Sodium.h"

#include <sodium.h>

#include <cmath>
#include <cstdint>

namespace CryptMod {
namespace {

double BitsPerCharacter() {
    return std::log2(static_cast<double>(MadePasswordAlphabet.size()));
}

} // namespace

std::size_t MadePasswordCharacters() {
    const auto fewest =
        static_cast<std::size_t>(std::ceil(MadePasswordLeastBits / BitsPerCharacter()));
    // 100 bits at log2 31 ≈ 4.95 per character needs 21 characters, rounded up to 24.
    return (fewest + MadePasswordGroup - 1) / MadePasswordGroup * MadePasswordGroup;
}

double MadePasswordBits() {
    return static_cast<double>(MadePasswordCharacters()) * BitsPerCharacter();
}

SecretText MakePassword() {
    age::EnsureSodium();
    const std::size_t characters = MadePasswordCharacters();
    SecretText password;
    // Room for all of it at once: the text is never moved to a larger buffer.
    password.str().reserve(characters + characters / MadePasswordGroup);
    for (std::size_t i = 0; i < characters; ++i) {
        // A dash goes before each group but the first, so 24 characters get 5 dashes.
        if (i > 0 && i % MadePasswordGroup == 0) {
            password.str().push_back('-');
        }
        const std::uint32_t drawn =
            randombytes_uniform(static_cast<std::uint32_t>(MadePasswordAlphabet.size()));
        password.str().push_back(MadePasswordAlphabet[drawn]);
    }
    return password;
}

} // namespace CryptMod

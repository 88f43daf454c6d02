// Passwords made from the system's random source, strong in both formats and easy to
// write down.
#pragma once

#include "cipher/core/Secret.h"

#include <cstddef>
#include <string_view>

namespace CryptMod {

// The characters a made password is drawn from: small Latin letters and digits without
// those that read alike in handwriting (0 and o, 1, i and l). All are ASCII, so the
// password serves the digit-line format as well as age, and whatever the keyboard's
// language the user types it with the Latin layout.
inline constexpr std::string_view MadePasswordAlphabet = "23456789abcdefghjkmnpqrstuvwxyz";

// The least bits of randomness a made password carries.
inline constexpr double MadePasswordLeastBits = 100;

// Characters between two dashes: the password is written and read in groups.
inline constexpr std::size_t MadePasswordGroup = 4;

// Drawn characters of a made password (dashes not counted): the fewest that carry
// MadePasswordLeastBits, rounded up to whole groups.
std::size_t MadePasswordCharacters();

// The bits of randomness in a made password: its drawn characters times log2 of the
// alphabet's size.
double MadePasswordBits();

// A new password: MadePasswordCharacters() characters drawn uniformly and independently
// from MadePasswordAlphabet by libsodium's randombytes_uniform, in groups of
// MadePasswordGroup joined by "-".
SecretText MakePassword();

} // namespace CryptMod

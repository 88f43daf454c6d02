// How hard a password would be to guess, as the zxcvbn estimator sees it, in a few levels
// that a face can show in words.
#pragma once

#include <string_view>

namespace CryptMod {

enum class PasswordStrength { VeryWeak, Weak, Medium, Strong, VeryStrong };

// The strength of a UTF-8 password. The copy handed to the estimator is wiped before this
// returns.
PasswordStrength EstimateStrength(std::string_view utf8);

// The bits of guessing the estimator counts for a UTF-8 password, which the levels are
// taken from; at most MostBitsPerCharacter a character.
double GuessingBits(std::string_view utf8);

// The level of a number of bits of guessing.
PasswordStrength StrengthOfBits(double bits);

// The estimator knows the words and keyboard runs of Latin text only and takes each byte
// of any other character as a random one: a Cyrillic word would count as strong. No
// character is counted for more than one drawn at random from the 95 printable ASCII
// characters (log2 95).
inline constexpr double MostBitsPerCharacter = 6.57;

} // namespace CryptMod

// The words for a failure: the one place that turns what the engine reports into the
// Russian text the wizard shows in a message box and the command-line tool prints.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/Formats.h"

#include <string>
#include <string_view>

namespace CryptMod {

// A short Russian description of what went wrong, naming the file where one is
// concerned. Never contains a password or key.
std::string Describe(const Failure& failure);

// What is wrong with a recipient's text (RecipientSecretKey, RecipientNotKey,
// RecipientLowOrder, RecipientPlugin), without naming where it was given: "это не
// открытый ключ age (age1...)". The text itself is never repeated: a secret key given by
// mistake must not be echoed; a plugin's name is.
std::string RecipientFault(const Failure& failure);

// True for the failures a wrong password or a file that is not an encrypted file
// produce; for these the decryption message asks the user to check the password.
bool IsDecodingFailure(Cause cause);

inline constexpr std::string_view CheckPasswordAdvice = "Убедитесь в правильности пароля.";

// The message of a failed run in paragraphs separated by paragraphBreak: the
// operation's sentence, then for a decoding failure the advice (and the reason unless
// it is only a wrong password), else the reason.
std::string RunFailureMessage(Operation operation, const Failure& failure,
                              std::string_view paragraphBreak);

// The same in one line, for a command line: the reason, and the advice after a
// decoding failure.
std::string RunFailureLine(Operation operation, const Failure& failure);

} // namespace CryptMod

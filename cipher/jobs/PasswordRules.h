// The rules every password and passphrase meets, whichever face took it and whatever
// format it is for: one place, so that one password is taken or refused alike everywhere.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/Formats.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/core/Secret.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace CryptMod {

// The longest password accepted, in bytes of UTF-8, whatever its source: a longer one is
// refused rather than cut, so that one password always gives one result.
inline constexpr std::size_t LongestPassword = 4096;

// Passwords of this many characters or fewer are easy to guess: the user is warned and
// asked whether to go on.
inline constexpr std::size_t ShortPasswordCharacters = 3;

// Why a UTF-8 password cannot be used at all: EmptyPassword, PasswordTooLong,
// PasswordNul; for digit lines also PasswordChar (a character outside Windows-1251, its
// 1-based position in `position`). nullopt when it can.
Fault PasswordProblem(std::string_view utf8, FileFormat format);

// Characters (code points) in UTF-8 text.
std::size_t CountCharacters(std::string_view utf8);

// Whether the password is short enough to warn about.
bool IsShortPassword(std::string_view utf8);

// The first line of a UTF-8 password file (with dashIsStandardInput, "-" is standard
// input), without its line end and a leading BOM. Reading stops soon after
// LongestPassword bytes: a longer line comes back longer than the limit, for
// PasswordProblem to refuse. A file that cannot be opened or read fails
// (PasswordFileOpen, PasswordFileRead); a wait for a FIFO's writer or data that progress
// asks to stop ends with Cause::Stopped. Nothing read stays in memory but the password,
// which wipes itself.
Fault ReadPasswordFile(const std::filesystem::path& path, bool dashIsStandardInput,
                       ProgressReporter& progress, SecretText& password);

} // namespace CryptMod

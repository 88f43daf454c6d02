// Identity files as age-keygen writes them: "AGE-SECRET-KEY-1..." lines, with comment
// lines ("#...") and blank lines between them; IdentityFile.h reads the other kinds.
#pragma once

#include "IdentitySet.h"
#include "Recipients.h"
#include "cipher/core/Failure.h"
#include "cipher/core/IdentityPassphrase.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/core/Secret.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace CryptMod::age {

inline constexpr std::string_view IdentityHrp = "age-secret-key-";

// The largest identity file read, as age reads: far more than any file of keys, even one
// with a key after a long history of comments. A larger one is refused as too large.
inline constexpr std::size_t MaxIdentityFileSize = 16 * 1024 * 1024;

// The identity of one "AGE-SECRET-KEY-1..." string; false when it is not one.
bool ParseIdentity(std::string_view text, X25519Identity& identity);

// The identities of a text of key lines; a line that is neither a key, a comment nor
// blank (IdentityFormat, IdentityPlugin with the line in `position`), or a text without
// a key (IdentityFormat, position 0) fails, naming `file`.
Fault ParseIdentityLines(std::string_view text, const std::filesystem::path& file,
                         std::vector<X25519Identity>& identities);

// The whole text of an identity file, at most MaxIdentityFileSize (else
// IdentityFileTooLarge), in memory that is wiped. A wait for a FIFO's writer that a signal
// interrupts ends when progress asks to stop. With dashIsStandardInput, "-" reads standard input.
Fault ReadIdentityText(const std::filesystem::path& path, SecretText& text,
                       ProgressReporter& progress, bool dashIsStandardInput = false);

// Adds the identities of each file in turn (IdentityFile.h: of every kind), asking the
// passphrase of a protected one through ask. A file that cannot be read, a line that is
// neither a key, a comment nor blank, or a file without a key fails. With
// dashIsStandardInput, "-" reads standard input.
Fault LoadIdentities(const std::vector<std::filesystem::path>& files,
                     const AskIdentityPassphrase& ask, IdentitySet& identities,
                     ProgressReporter& progress, bool dashIsStandardInput = false);

} // namespace CryptMod::age

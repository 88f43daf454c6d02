// Identity files as age-keygen writes them: "AGE-SECRET-KEY-1..." lines, with comment
// lines ("#...") and blank lines between them.
#pragma once

#include "Recipients.h"
#include "cipher/Failure.h"
#include "cipher/ProgressReporter.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace CryptMod::age {

inline constexpr std::string_view IdentityHrp = "age-secret-key-";

// The identity of one "AGE-SECRET-KEY-1..." string; false when it is not one.
bool ParseIdentity(std::string_view text, X25519Identity& identity);

// Adds the identities of each file in turn; a file that cannot be read, a line that is
// neither a key, a comment nor blank, or a file without a key fails. A wait for a
// FIFO's writer that a signal interrupts ends when progress asks to stop.
Outcome LoadIdentities(const std::vector<std::filesystem::path>& files,
                       std::vector<X25519Identity>& identities, ProgressReporter& progress);

} // namespace CryptMod::age

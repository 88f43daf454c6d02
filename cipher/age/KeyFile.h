// A new age identity in a file of its own, as `velmora-cli keygen` makes it.
#pragma once

#include "cipher/Failure.h"

#include <filesystem>
#include <string>

namespace CryptMod::age {

// Writes a new identity to path, which must not exist yet: the file is created
// exclusively, readable by its owner only, and a symbolic link planted at the path is
// never followed. Sets recipient to the identity's public key ("age1..."). On failure
// (KeyFileExists, KeyFileCreate, KeyFileWrite) no file is left behind.
Result WriteNewIdentity(const std::filesystem::path& path, std::string& recipient);

} // namespace CryptMod::age

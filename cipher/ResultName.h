// The name a result gets beside its source, the same in the wizard and on the command
// line.
#pragma once

#include "cipher/FileCipher.h"

#include <filesystem>

namespace CryptMod {

// Encrypting: the source with ".txt" (digit lines) or ".age" appended; a folder (its
// trailing separators dropped) with ".tar.age", whatever the format.
std::filesystem::path EncryptedName(const std::filesystem::path& source, FileFormat format,
                                    bool folder = false);

// Decrypting: the source without its ".txt" or ".age" (in any letter case), or with
// ".decrypted" appended when it has neither or nothing would be left of its name.
std::filesystem::path DecryptedName(const std::filesystem::path& source);

// The folder an archive is unpacked into: DecryptedName without a further ".tar" (in
// any letter case) where something is left of the name.
std::filesystem::path UnpackedName(const std::filesystem::path& source);

} // namespace CryptMod

// The engine's run for one source: a file either way, a folder packed into one age file,
// or an age file whose archive is unpacked into a new folder.
#pragma once

#include "cipher/run/FileCipher.h"

#include <filesystem>
#include <string_view>

namespace wizard {

enum class SourceKind {
    File,     // EncryptFile or DecryptFile
    Folder,   // encrypting only: the folder packed and encrypted in the age format
    Unpacked, // decrypting only: the archive inside unpacked into the target folder
};

CryptMod::Result RunSource(SourceKind kind, bool encrypt, const std::filesystem::path& source,
                           const std::filesystem::path& target, std::string_view password,
                           CryptMod::ProgressReporter& progress,
                           const CryptMod::EncryptOptions& encryptOptions,
                           const CryptMod::DecryptOptions& decryptOptions);

} // namespace wizard

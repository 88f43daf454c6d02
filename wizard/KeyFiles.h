// What the wizard asks of a key file (an identity file): whether its keys are locked by
// a passphrase, and the public keys that belong to it.
#pragma once

#include "cipher/Failure.h"
#include "cipher/ProgressReporter.h"
#include "cipher/Secret.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wizard {

// Asks for the passphrase of a locked key file: false when the user gives none.
using AskKeyPassphrase =
    std::function<bool(const std::filesystem::path& keyFile, CryptMod::SecretText& passphrase)>;

// True when path is a regular file whose keys are locked by a passphrase, which must be
// asked for before they can be used. Nothing but the file's first bytes is read.
bool KeyFileLocked(const std::filesystem::path& path);

// Adds the public key of every key in the file ("age1..."); asks for the passphrase of
// a locked file.
CryptMod::Outcome PublicKeysOfKeyFile(const std::filesystem::path& path,
                                      const AskKeyPassphrase& ask,
                                      std::vector<std::string>& recipients,
                                      CryptMod::ProgressReporter& progress);

} // namespace wizard

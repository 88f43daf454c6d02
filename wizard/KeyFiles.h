// What the wizard asks of a key file (an identity file of any kind the age format
// reads): whether it is locked by a passphrase, and the public keys that belong to it.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/IdentityPassphrase.h"
#include "cipher/core/ProgressReporter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace wizard {

// Asks for the passphrase of a locked key file: false when there is none to give.
using AskKeyPassphrase = CryptMod::AskIdentityPassphrase;

// True when path is a regular file of keys locked by a passphrase (an age file of keys,
// an OpenSSH key with a passphrase), which must be asked for before it can be used.
// Nothing is asked or decrypted to tell.
bool KeyFileLocked(const std::filesystem::path& path);

// Adds the public key of every key in the file ("age1...", "ssh-ed25519 ...", "ssh-rsa
// ..."); asks for the passphrase of a locked file.
CryptMod::Outcome PublicKeysOfKeyFile(const std::filesystem::path& path,
                                      const AskKeyPassphrase& ask,
                                      std::vector<std::string>& recipients,
                                      CryptMod::ProgressReporter& progress);

} // namespace wizard

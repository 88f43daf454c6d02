// What the wizard asks of a key file (an identity file of any kind the age format
// reads): whether it is locked by a passphrase.
#pragma once

#include <filesystem>

namespace wizard {

// True when path is a regular file of keys locked by a passphrase (an age file of keys,
// an OpenSSH key with a passphrase), which must be asked for before it can be used.
// Nothing is asked or decrypted to tell.
bool KeyFileLocked(const std::filesystem::path& path);

} // namespace wizard

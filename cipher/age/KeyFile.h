// A new age identity in a file of its own, as `velmora-cli keygen` makes it.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/Secret.h"

#include <filesystem>
#include <functional>
#include <string>

namespace CryptMod::age {

// Shows the new identity's public key ("age1...") to whoever asked for it: 0 when it was
// shown, else the system's error number.
using ShowRecipient = std::function<int(const std::string& recipient)>;

// Writes a new identity to path, which must not exist yet: the file is created
// exclusively, readable by its owner only, and a symbolic link planted at the path is
// never followed. Once the file holds the key, show is given its public key; the file is
// kept only when that succeeded, since a key nobody learnt the public half of is of no
// use and would block the name. On failure (KeyFileExists, KeyFileCreate, KeyFileWrite,
// KeyNotShown, AgeScryptFailed) no file is left behind.
struct NewIdentityOptions {
    // Protects the file: it is then an age file encrypted with this passphrase (scrypt,
    // work factor 18, binary), as `age-keygen | age -p` writes it and `age -d -i` reads it.
    const SecretText* passphrase = nullptr;
    // Also writes path + ".pub" holding the public key line, created exclusively like the
    // key file and never through a link, readable by all (0644, less the umask) while the
    // key file is the owner's alone (0600); when it cannot be, no file is left behind.
    bool writePublicFile = false;
};

Result WriteNewIdentity(const std::filesystem::path& path, const ShowRecipient& show,
                        const NewIdentityOptions& options = {});

} // namespace CryptMod::age

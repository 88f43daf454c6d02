// How a run asks for the passphrase of a protected identity file: an age file of keys
// encrypted with a passphrase, or an SSH private key encrypted with one.
#pragma once

#include "cipher/core/Secret.h"

#include <filesystem>
#include <functional>

namespace CryptMod {

// Asked for the passphrase of a protected identity file when one is met; false: none
// given (the run stops, Cause::Stopped).
using AskIdentityPassphrase =
    std::function<bool(const std::filesystem::path& identityFile, SecretText& passphrase)>;

} // namespace CryptMod

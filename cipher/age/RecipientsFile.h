// Public keys ("age1...") to encrypt to, as text and from recipients files.
#pragma once

#include "cipher/age/KeyBytes.h"
#include "cipher/age/Stanza.h"
#include "cipher/core/Failure.h"
#include "cipher/core/ProgressReporter.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

// Why text cannot be used as a recipient, without a file or position: RecipientSecretKey
// (a secret key given by mistake), RecipientSshPrivateKey (an SSH private key's first
// line), RecipientSshOptions (an authorized_keys line with options before the key, which
// age refuses too), RecipientLowOrder (a key no shared secret can be
// made with), RecipientPlugin (an "age1NAME1..." key of a plugin, its name in `text`),
// for SSH keys RecipientSshType, RecipientRsaSize or RecipientSshKey, else
// RecipientNotKey; nullopt when it can. Recipients are "age1..." keys, or SSH public keys
// as authorized_keys lines hold them: "ssh-ed25519 AAAA... [comment]", "ssh-rsa AAAA...
// [comment]".
std::optional<Failure> RecipientProblem(std::string_view text);

// The stanza that wraps the file key for a recipient RecipientProblem accepts; nullopt
// when it cannot be made.
std::optional<Stanza> WrapForRecipient(const FileKey& fileKey, std::string_view text);

// Adds the recipients of a file (with dashIsStandardInput, "-" is standard input): one
// recipient per line; blank lines and
// lines starting with "#" are skipped. A line that is not a recipient refuses the whole file,
// naming the line (the failure's position); so does a file without any recipient. A wait for a
// FIFO's writer that a signal interrupts ends when progress asks to stop.
Result ReadRecipientsFile(const std::filesystem::path& path, std::vector<std::string>& recipients,
                          ProgressReporter& progress, bool dashIsStandardInput = false);

} // namespace CryptMod::age

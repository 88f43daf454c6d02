// Identity files of every kind age reads: "AGE-SECRET-KEY-1..." lines, such a file
// encrypted with a passphrase (what `age-keygen | age -p` makes, binary or armored),
// and OpenSSH private keys, protected by a passphrase or not.
#pragma once

#include "cipher/age/IdentitySet.h"
#include "cipher/core/Failure.h"
#include "cipher/core/IdentityPassphrase.h"
#include "cipher/core/ProgressReporter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace CryptMod::age {

enum class IdentityFileKind { AgeKeys, ProtectedAgeKeys, SshKey, ProtectedSshKey };

// What an identity file is, read without any passphrase; failures as LoadIdentities
// reports them (IdentityFile, IdentityFormat, IdentityPlugin, IdentitySshKey,
// IdentitySshType, IdentitySshCipher).
Fault InspectIdentityFile(const std::filesystem::path& file, IdentityFileKind& kind,
                          ProgressReporter& progress);

// The recipients ("age1...", or "ssh-ed25519 AAAA..."/"ssh-rsa AAAA...") of the
// identities a file holds, asking its passphrase through ask when it is protected (an
// OpenSSH key shows its public half without one). No passphrase given: Cause::Stopped;
// a wrong one: IdentityPassphraseWrong.
Fault RecipientsOfIdentityFile(const std::filesystem::path& file, const AskIdentityPassphrase& ask,
                               std::vector<std::string>& recipients, ProgressReporter& progress);

// Adds the identities of one file, asking its passphrase through ask when it is
// protected. With dashIsStandardInput, "-" reads standard input.
Fault LoadIdentityFile(const std::filesystem::path& file, const AskIdentityPassphrase& ask,
                       IdentitySet& identities, ProgressReporter& progress,
                       bool dashIsStandardInput = false);

} // namespace CryptMod::age

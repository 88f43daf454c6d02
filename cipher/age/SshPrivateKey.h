// SSH private key files as identities. Keys in OpenSSH's own format, protected or not,
// are read from their fields here (OpensshKeyFile decrypts protected ones); PEM RSA keys
// are imported with libssh, which also decrypts them, and taken from its unencrypted
// export. Key material is parsed in memory that is wiped.
#pragma once

#include "cipher/age/IdentitySet.h"
#include "cipher/core/Failure.h"
#include "cipher/core/Secret.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace CryptMod::age {

// Whether an identity file's text is a private key of SSH's: its first line is a PEM
// begin line of a private key.
bool LooksLikeSshPrivateKey(std::string_view text);

// Whether the key is protected by a passphrase, read without one. Failures (with
// `file`): IdentitySshKey (damaged, or not a key read here), IdentitySshType (a type the
// age format has no stanza for, in `text`), IdentitySshCipher (a protected key in
// OpenSSH's format whose cipher, in `text`, is not read here), IdentitySshRounds (one
// asking more than MaxBcryptRounds, the number in `text`), IdentitySshPrivateDamaged (an
// unprotected key whose private part is damaged).
Fault InspectSshPrivateKey(const SecretText& text, const std::filesystem::path& file,
                           bool& isProtected);

// The public key of a protected key where the file holds it in the clear (the OpenSSH
// format does); false when it does not.
bool SshPublicKeyInTheClear(const SecretText& text, SshPublicKey& key);

// The identity of the key; passphrase only for a protected one (nullptr otherwise).
// IdentityPassphraseWrong when the passphrase does not open it; IdentitySshPrivateDamaged
// when its private part is damaged or is not its public key's; the failures above too.
// A protected key's bcrypt can be left: Stopped soon after stopRequested (may be empty)
// says yes.
Fault LoadSshPrivateKey(const SecretText& text, const SecretText* passphrase,
                        const std::filesystem::path& file, SshIdentity& identity,
                        const std::function<bool()>& stopRequested = {});

} // namespace CryptMod::age

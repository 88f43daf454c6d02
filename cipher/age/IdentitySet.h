// The identities a run may open a file key with: X25519 keys of the age format and SSH
// private keys, and how each opens the stanzas meant for it.
#pragma once

#include "Recipients.h"
#include "Stanza.h"
#include "cipher/age/KeyBytes.h"
#include "cipher/age/SshKeys.h"
#include "cipher/core/Failure.h"

#include <vector>

namespace CryptMod::age {

struct SshIdentity {
    SshPublicKey publicKey;
    Key32 x25519Secret; // ssh-ed25519: the private key as an X25519 scalar
    RsaKey rsaPrivate;  // ssh-rsa: the private key (OpenSSL clears it when freed)
};

struct IdentitySet {
    std::vector<X25519Identity> x25519;
    std::vector<SshIdentity> ssh;

    bool empty() const { return x25519.empty() && ssh.empty(); }
    // Lets every secret go at once: their holders wipe them.
    void Clear() {
        std::vector<X25519Identity>().swap(x25519);
        std::vector<SshIdentity>().swap(ssh);
    }
};

// A stanza for an SSH public key: "ssh-ed25519 <tag> <share>" or "ssh-rsa <tag>";
// nullopt when the cipher library fails.
std::optional<Stanza> WrapForSsh(const FileKey& fileKey, const SshPublicKey& recipient);

// The file key from the first stanza one of the identities opens. Every X25519 and SSH
// stanza of a kind one of the identities opens is checked first (AgeHeader,
// AgeHeaderBase64, AgeStanzaBody), others are passed over as age does; an SSH stanza
// tagged for one of the SSH identities that does not open with it fails
// (AgeSshStanzaDamaged), as does a share that gives no shared secret (AgeZeroSecret).
// AgeNeedsPassphrase for a passphrase-only header, AgeWrongKey when nothing opens.
Fault UnwrapWithIdentities(const std::vector<Stanza>& stanzas, const IdentitySet& identities,
                           FileKey& fileKey);

} // namespace CryptMod::age

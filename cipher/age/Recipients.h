// The two native recipient types the program writes and reads: X25519 keys and the
// scrypt passphrase. Each wraps the file key into a stanza, and finds the file key
// again in a header's stanzas, with the checks the format asks of an identity.
#pragma once

#include "Stanza.h"
#include "cipher/age/AgeFormat.h"
#include "cipher/age/KeyBytes.h"
#include "cipher/core/Failure.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace CryptMod::age {

using PublicKey = std::array<std::uint8_t, 32>;

struct X25519Identity {
    Key32 secret;
    PublicKey publicKey{};
};

// nullopt when the recipient is a point that gives no shared secret.
std::optional<Stanza> WrapForX25519(const FileKey& fileKey, const PublicKey& recipient);

// Needs libsodium's scrypt memory (128 * 2^workFactor * 8 bytes) for the time it runs.
Fault WrapForPassphrase(const FileKey& fileKey, std::string_view passphrase, int workFactor,
                        Stanza& stanza);

inline constexpr std::string_view X25519Type = "X25519";

// Whether the stanza's type (its first argument) is `type`.
bool IsStanzaType(const Stanza& stanza, std::string_view type);

// The key that wraps the file key for a shared secret: HKDF-SHA-256 of it, salted with
// the ephemeral share and the recipient's X25519 key, with the recipient type's `info`.
Key32 SharedWrapKey(const Key32& shared, const PublicKey& share, const PublicKey& recipient,
                    std::string_view info);

// The file key from the header's scrypt stanza. A work factor above maxWorkFactor is
// refused before any work; AgeNeedsIdentity for a header without a scrypt stanza,
// EmptyPassword for an empty passphrase.
Fault UnwrapWithPassphrase(const std::vector<Stanza>& stanzas, std::string_view passphrase,
                           int maxWorkFactor, FileKey& fileKey);

// The stanza WrapForPassphrase makes, its salt and wrapped key zero: of the same length.
Stanza PassphraseStanzaShape(int workFactor);

// Whether the stanza is a passphrase's (scrypt).
bool IsPassphraseStanza(const Stanza& stanza);

// A header with a scrypt stanza must have no other stanza.
Fault CheckScryptAlone(const std::vector<Stanza>& stanzas);

} // namespace CryptMod::age

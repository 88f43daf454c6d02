/*
 * Wraps a file key into a header stanza for an X25519 recipient or for a passphrase, and recovers
 * it from a header's scrypt stanza. For X25519 a random ephemeral scalar is combined with the
 * recipient's key, and the shared secret becomes the wrap key through HKDF salted with both public
 * values. For a passphrase the wrap key comes from scrypt over a fixed label plus a random salt.
 * Unwrapping finds the scrypt stanza and checks its arguments and body size. It refuses a work
 * factor above the caller's limit before any scrypt work, then derives the key and unwraps.
 */
#include "Recipients.h"

#include "Base64.h"
#include "Hkdf.h"
#include "ScryptMemory.h"

#include <limits>
#include <string>

namespace CryptMod::age {
namespace {

constexpr std::string_view ScryptType = "scrypt";
constexpr std::string_view X25519Info = "age-encryption.org/v1/X25519";
constexpr std::string_view ScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t SaltSize = 16;

Failure Fail(Cause cause, std::uint64_t position = 0) {
    return Failure{cause, {}, 0, position};
}

bool IsType(const Stanza& stanza, std::string_view type) {
    return IsStanzaType(stanza, type);
}

// False when libsodium cannot run scrypt (out of memory).
bool ScryptKey(std::string_view passphrase, const std::uint8_t* salt, int workFactor, Key32& key) {
    // scrypt's salt is the label's 28 bytes followed by the 16 salt bytes, 44 in all.
    std::array<std::uint8_t, ScryptLabel.size() + SaltSize> labelled{};
    std::copy(ScryptLabel.begin(), ScryptLabel.end(), labelled.begin());
    std::copy(salt, salt + SaltSize, labelled.begin() + ScryptLabel.size());
    // While this guard lives, the large mappings libsodium makes on this thread during the call
    // are advised onto huge pages.
    const LargeMappingsOnHugePages hugePages;
    // N is 2^workFactor, r is 8 and p is 1: work factor 18 gives N = 262144 and a 128 * 262144 * 8
    // = 256 MiB work area.
    return crypto_pwhash_scryptsalsa208sha256_ll(
               AsBytes(passphrase).data, passphrase.size(), labelled.data(), labelled.size(),
               std::uint64_t{1} << workFactor, 8, 1, key.data(), key.size()) == 0;
}

// The work factor as the format writes it: decimal digits without a leading zero.
// Values too large to hold are the largest value, above any limit.
std::optional<std::uint64_t> ParseWorkFactor(std::string_view text) {
    // A lone "0" is refused too, since its first character is '0'.
    if (text.empty() || text.front() == '0') {
        return std::nullopt;
    }
    constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<unsigned>(c - '0');
        // Saturates instead of wrapping: once the next step would pass the maximum, value becomes
        // Largest and stays there for every later digit. "18" gives 1, then 18.
        value = value > (Largest - digit) / 10 ? Largest : value * 10 + digit;
    }
    return value;
}

Stanza ScryptStanza(const std::array<std::uint8_t, SaltSize>& salt, int workFactor,
                    std::vector<std::uint8_t> wrappedKey) {
    // Arguments are the type, the base64 salt and the decimal work factor; the body is the wrapped
    // key.
    return Stanza{{std::string(ScryptType), EncodeBase64(salt.data(), salt.size()),
                   std::to_string(workFactor)},
                  std::move(wrappedKey)};
}

} // namespace

bool IsStanzaType(const Stanza& stanza, std::string_view type) {
    // A stanza with no arguments matches no type.
    return !stanza.args.empty() && stanza.args.front() == type;
}

Key32 SharedWrapKey(const Key32& shared, const PublicKey& share, const PublicKey& recipient,
                    std::string_view info) {
    // The salt is the ephemeral share's 32 bytes, then the recipient's 32; swapping them gives a
    // different wrap key.
    std::array<std::uint8_t, 64> salt{};
    std::copy(share.begin(), share.end(), salt.begin());
    std::copy(recipient.begin(), recipient.end(), salt.begin() + 32);
    return Hkdf({shared.data(), shared.size()}, {salt.data(), salt.size()}, info);
}

// A fresh ephemeral key for every file: one shared by several would wrap their file keys
// with the same key and nonce. The exchange comes from libsodium: bench/primitives.sh
// measures OpenSSL's EVP keygen and derive (a reused keygen context, or a raw key)
// within a few percent of it either way, not worth a second library's key handling.
std::optional<Stanza> WrapForX25519(const FileKey& fileKey, const PublicKey& recipient) {
    Key32 ephemeral;
    randombytes_buf(ephemeral.data(), ephemeral.size());
    PublicKey share{};
    crypto_scalarmult_base(share.data(), ephemeral.data());
    Key32 shared;
    // libsodium reports a non-zero result when the recipient's point gives an all-zero shared
    // secret; no stanza is made then.
    if (crypto_scalarmult(shared.data(), ephemeral.data(), recipient.data()) != 0) {
        return std::nullopt;
    }
    const Key32 wrapKey = SharedWrapKey(shared, share, recipient, X25519Info);
    return Stanza{{std::string(X25519Type), EncodeBase64(share.data(), share.size())},
                  WrapFileKey(wrapKey, fileKey)};
}

Stanza PassphraseStanzaShape(int workFactor) {
    // Only the stanza's shape and sizes matter here, so a zero salt and a zero-filled body stand
    // in their place.
    const std::array<std::uint8_t, SaltSize> salt{};
    return ScryptStanza(salt, workFactor, std::vector<std::uint8_t>(WrappedKeySize));
}

Fault WrapForPassphrase(const FileKey& fileKey, std::string_view passphrase, int workFactor,
                        Stanza& stanza) {
    std::array<std::uint8_t, SaltSize> salt{};
    randombytes_buf(salt.data(), salt.size());
    Key32 wrapKey;
    // On failure the stanza argument is left as it was.
    if (!ScryptKey(passphrase, salt.data(), workFactor, wrapKey)) {
        return Fail(Cause::AgeScryptFailed);
    }
    stanza = ScryptStanza(salt, workFactor, WrapFileKey(wrapKey, fileKey));
    return std::nullopt;
}

bool IsPassphraseStanza(const Stanza& stanza) {
    return IsType(stanza, ScryptType);
}

Fault CheckScryptAlone(const std::vector<Stanza>& stanzas) {
    for (const Stanza& stanza : stanzas) {
        // Any scrypt stanza in a list of two or more fails the check; a lone scrypt stanza, or
        // none at all, passes.
        if (IsType(stanza, ScryptType) && stanzas.size() > 1) {
            return Fail(Cause::AgeScryptNotAlone);
        }
    }
    return std::nullopt;
}

Fault UnwrapWithPassphrase(const std::vector<Stanza>& stanzas, std::string_view passphrase,
                           int maxWorkFactor, FileKey& fileKey) {
    const Stanza* scrypt = nullptr;
    // If several scrypt stanzas are present, the last one found is used.
    for (const Stanza& stanza : stanzas) {
        if (IsType(stanza, ScryptType)) {
            scrypt = &stanza;
        }
    }
    if (scrypt == nullptr) {
        return Fail(Cause::AgeNeedsIdentity);
    }
    std::array<std::uint8_t, SaltSize> salt{};
    // Exactly three arguments (type, salt, work factor) and a body of exactly WrappedKeySize are
    // required.
    if (scrypt->args.size() != 3 || scrypt->body.size() != WrappedKeySize) {
        return Fail(Cause::AgeHeader);
    }
    if (!DecodeBase64Exact(scrypt->args[1], salt.data(), salt.size())) {
        return Fail(Cause::AgeHeaderBase64);
    }
    const auto workFactor = ParseWorkFactor(scrypt->args[2]);
    if (!workFactor) {
        return Fail(Cause::AgeHeader);
    }
    // The comparison is done in 64 bits, so a saturated, oversized value is still refused, and its
    // text is reported.
    if (*workFactor > static_cast<std::uint64_t>(maxWorkFactor)) {
        return Failure{Cause::AgeWorkFactor, {}, 0, *workFactor, scrypt->args[2]};
    }
    // The passphrase is checked only after the header, so a malformed header is reported ahead of
    // an empty passphrase.
    if (passphrase.empty()) {
        return Fail(Cause::EmptyPassword);
    }
    Key32 wrapKey;
    // The cast fits because the value is at most maxWorkFactor, which is an int.
    if (!ScryptKey(passphrase, salt.data(), static_cast<int>(*workFactor), wrapKey)) {
        return Fail(Cause::AgeScryptFailed);
    }
    if (!UnwrapFileKey(wrapKey, scrypt->body, fileKey)) {
        return Fail(Cause::AgeWrongKey);
    }
    return std::nullopt;
}

} // namespace CryptMod::age

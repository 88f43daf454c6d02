/*
 * Wraps a file key for SSH recipients and finds the stanza of a header that an IdentitySet can
 * open. An ssh-ed25519 stanza is built by X25519 agreement with a fresh ephemeral scalar and a
 * tweak bound to the SSH key; an ssh-rsa stanza is built by RSA-OAEP encryption. Unwrapping first
 * runs Check over every stanza, keeping its kind and decoded fields in a CheckedStanza. Only then
 * does it try the identities against the stanzas in header order, so a malformed stanza for a
 * usable key fails before any key work is done.
 */
#include "cipher/age/IdentitySet.h"

#include "cipher/age/Base64.h"
#include "cipher/age/Hkdf.h"
#include "cipher/age/OpenSslHandles.h"
#include "cipher/age/Sodium.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <sodium.h>

#include <algorithm>

namespace CryptMod::age {
namespace {

// These are the derivation strings, one per stanza type, and the OAEP label that ssh-rsa wrapping
// uses.
constexpr std::string_view X25519Info = "age-encryption.org/v1/X25519";
constexpr std::string_view SshEd25519Info = "age-encryption.org/v1/ssh-ed25519";
constexpr std::string_view SshRsaLabel = "age-encryption.org/v1/ssh-rsa";

// Failures built here carry no path; when type is given, it names the stanza kind.
Failure Fail(Cause cause, std::string_view type = {}) {
    return Failure{cause, {}, 0, 0, std::string(type)};
}

// The scalar an ssh-ed25519 shared secret is multiplied by: bound to the whole SSH key,
// so that the stanza is not an X25519 stanza in disguise.
Key32 Tweak(const SshPublicKey& key) {
    // HKDF with an empty salt over the key's wire encoding, so each SSH key gets its own tweak.
    return Hkdf({}, {key.wire.data(), key.wire.size()}, SshEd25519Info);
}

// The OAEP settings of ssh-rsa stanzas: SHA-256 for the hash and MGF1, the label.
bool SetOaep(EVP_PKEY_CTX* context, bool encrypt) {
    // The arrays are writable because the OSSL_PARAM string constructors take non-const pointers;
    // a length of 0 makes OpenSSL measure each string up to its NUL.
    char mode[] = OSSL_PKEY_RSA_PAD_MODE_OAEP;
    char digest[] = "SHA256";
    std::string label(SshRsaLabel);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_PAD_MODE, mode, 0),
        OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_OAEP_DIGEST, digest, 0),
        OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_MGF1_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_ASYM_CIPHER_PARAM_OAEP_LABEL, label.data(),
                                          label.size()),
        OSSL_PARAM_construct_end()};
    // The settings are applied when the operation starts, and OpenSSL returns a positive value on
    // success.
    return (encrypt ? EVP_PKEY_encrypt_init_ex(context, params)
                    : EVP_PKEY_decrypt_init_ex(context, params)) > 0;
}

std::optional<Stanza> WrapForSshEd25519(const FileKey& fileKey, const SshPublicKey& recipient) {
    Key32 ephemeral;
    // Each stanza gets a fresh ephemeral scalar, and its multiple of the base point is the share
    // the recipient needs.
    randombytes_buf(ephemeral.data(), ephemeral.size());
    PublicKey share{};
    crypto_scalarmult_base(share.data(), ephemeral.data());
    Key32 shared;
    Key32 tweaked;
    const Key32 tweak = Tweak(recipient);
    // libsodium's crypto_scalarmult returns nonzero for an all-zero result, and either
    // multiplication doing so gives nullopt.
    if (crypto_scalarmult(shared.data(), ephemeral.data(), recipient.x25519.data()) != 0 ||
        crypto_scalarmult(tweaked.data(), tweak.data(), shared.data()) != 0) {
        return std::nullopt;
    }
    // The wrap key combines the tweaked secret with the share and the recipient's X25519 key, and
    // OpenEd25519 rebuilds it from the same inputs.
    const Key32 wrapKey = SharedWrapKey(tweaked, share, recipient.x25519, SshEd25519Info);
    return Stanza{{std::string(SshEd25519Type),
                   EncodeBase64(recipient.tag.data(), recipient.tag.size()),
                   EncodeBase64(share.data(), share.size())},
                  WrapFileKey(wrapKey, fileKey)};
}

std::optional<Stanza> WrapForSshRsa(const FileKey& fileKey, const SshPublicKey& recipient) {
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, recipient.rsa.get(), nullptr));
    std::size_t size = 0;
    // The first encrypt call, with a null output, only reports the largest output size; the second
    // writes the ciphertext and sets size to its real length.
    if (!context || !SetOaep(context.get(), true) ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, fileKey.data(), fileKey.size()) <= 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> body(size);
    if (EVP_PKEY_encrypt(context.get(), body.data(), &size, fileKey.data(), fileKey.size()) <= 0) {
        return std::nullopt;
    }
    body.resize(size);
    return Stanza{
        {std::string(SshRsaType), EncodeBase64(recipient.tag.data(), recipient.tag.size())},
        std::move(body)};
}

// What the checks found in one stanza: its type and, for the key types, its fields.
struct CheckedStanza {
    // kind is set before any field is checked, so the caller knows a broken stanza's kind even
    // when Check fails.
    enum Kind { Other, X25519, Ed25519, Rsa } kind = Other;
    PublicKey share{};
    SshTag tag{};
};

Fault Check(const Stanza& stanza, CheckedStanza& checked) {
    if (IsStanzaType(stanza, X25519Type)) {
        checked.kind = CheckedStanza::X25519;
        // args[0] is the type, so an X25519 stanza carries exactly one share argument and a body
        // of exactly one wrapped key.
        if (stanza.args.size() != 2 || stanza.body.size() != WrappedKeySize) {
            return Fail(Cause::AgeHeader);
        }
        if (!DecodeBase64Exact(stanza.args[1], checked.share.data(), checked.share.size())) {
            return Fail(Cause::AgeHeaderBase64);
        }
    } else if (IsStanzaType(stanza, SshEd25519Type)) {
        checked.kind = CheckedStanza::Ed25519;
        if (stanza.args.size() != 3) {
            return Fail(Cause::AgeHeader);
        }
        if (!DecodeBase64Exact(stanza.args[1], checked.tag.data(), checked.tag.size()) ||
            !DecodeBase64Exact(stanza.args[2], checked.share.data(), checked.share.size())) {
            return Fail(Cause::AgeHeaderBase64);
        }
        if (stanza.body.size() != WrappedKeySize) {
            return Fail(Cause::AgeStanzaBody, SshEd25519Type);
        }
    } else if (IsStanzaType(stanza, SshRsaType)) {
        checked.kind = CheckedStanza::Rsa;
        if (stanza.args.size() != 2) {
            return Fail(Cause::AgeHeader);
        }
        if (!DecodeBase64Exact(stanza.args[1], checked.tag.data(), checked.tag.size())) {
            return Fail(Cause::AgeHeaderBase64);
        }
        // No modulus is smaller than age's smallest key's.
        if (stanza.body.size() < SmallestRsaBits / 8) {
            return Fail(Cause::AgeStanzaBody, SshRsaType);
        }
    }
    return std::nullopt;
}

// Whether one of the identities opens stanzas of this kind.
bool Uses(const IdentitySet& identities, CheckedStanza::Kind kind) {
    // For SSH kinds, only an identity of the matching key type counts; Other is never used.
    switch (kind) {
    case CheckedStanza::X25519:
        return !identities.x25519.empty();
    case CheckedStanza::Ed25519:
    case CheckedStanza::Rsa: {
        const SshKeyType type =
            kind == CheckedStanza::Ed25519 ? SshKeyType::Ed25519 : SshKeyType::Rsa;
        return std::any_of(
            identities.ssh.begin(), identities.ssh.end(),
            [type](const SshIdentity& identity) { return identity.publicKey.type == type; });
    }
    case CheckedStanza::Other:
        break;
    }
    return false;
}

// True when the stanza gave the file key; a failure when it is broken for this key.
Fault OpenEd25519(const Stanza& stanza, const CheckedStanza& checked, const SshIdentity& identity,
                  FileKey& fileKey, bool& opened) {
    Key32 shared;
    Key32 tweaked;
    // Rebuilds the wrap key from the identity's side: its X25519 secret times the stanza's share
    // equals the ephemeral scalar times its public key.
    const Key32 tweak = Tweak(identity.publicKey);
    if (crypto_scalarmult(shared.data(), identity.x25519Secret.data(), checked.share.data()) != 0 ||
        crypto_scalarmult(tweaked.data(), tweak.data(), shared.data()) != 0) {
        return Fail(Cause::AgeZeroSecret, SshEd25519Type);
    }
    const Key32 wrapKey =
        SharedWrapKey(tweaked, checked.share, identity.publicKey.x25519, SshEd25519Info);
    // The tag already matched this key, so a body that does not open is reported as damaged rather
    // than passed over.
    opened = UnwrapFileKey(wrapKey, stanza.body, fileKey);
    if (!opened) {
        return Fail(Cause::AgeSshStanzaDamaged, SshEd25519Type);
    }
    return std::nullopt;
}

Fault OpenRsa(const Stanza& stanza, const SshIdentity& identity, FileKey& fileKey, bool& opened) {
    // An RSA-OAEP ciphertext is exactly the modulus size in bytes, so any other length is refused
    // before decryption.
    if (stanza.body.size() !=
        static_cast<std::size_t>(EVP_PKEY_get_size(identity.rsaPrivate.get()))) {
        return Fail(Cause::AgeStanzaBody, SshRsaType);
    }
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(
        EVP_PKEY_CTX_new_from_pkey(nullptr, identity.rsaPrivate.get(), nullptr));
    SecretString plain(stanza.body.size(), '\0');
    std::size_t size = plain.size();
    // size goes in as the buffer's length and comes out as the plaintext's; only a plaintext
    // exactly one file key long counts as opened.
    opened = context && SetOaep(context.get(), false) &&
             EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &size,
                              stanza.body.data(), stanza.body.size()) > 0 &&
             size == fileKey.size();
    if (!opened) {
        return Fail(Cause::AgeSshStanzaDamaged, SshRsaType);
    }
    std::copy_n(plain.begin(), fileKey.size(), fileKey.data());
    return std::nullopt;
}

} // namespace

std::optional<Stanza> WrapForSsh(const FileKey& fileKey, const SshPublicKey& recipient) {
    EnsureSodium();
    return recipient.type == SshKeyType::Ed25519 ? WrapForSshEd25519(fileKey, recipient)
                                                 : WrapForSshRsa(fileKey, recipient);
}

Fault UnwrapWithIdentities(const std::vector<Stanza>& stanzas, const IdentitySet& identities,
                           FileKey& fileKey) {
    // One CheckedStanza per stanza is filled in the first pass and reused in the second, so
    // nothing is decoded twice.
    std::vector<CheckedStanza> checked(stanzas.size());
    bool forKeys = false;
    for (std::size_t i = 0; i < stanzas.size(); ++i) {
        const Fault failure = Check(stanzas[i], checked[i]);
        // A broken stanza of a kind none of the identities uses is not read, as age does:
        // it stays for whoever holds such a key.
        if (failure && Uses(identities, checked[i].kind)) {
            return failure;
        }
        // Even a broken stanza of an unused key kind counts, so such a header ends in AgeWrongKey
        // rather than AgeNeedsPassphrase.
        forKeys = forKeys || checked[i].kind != CheckedStanza::Other;
    }
    // With no key stanza at all, a passphrase stanza means the file needs a passphrase instead of
    // identities.
    if (!forKeys) {
        for (const Stanza& stanza : stanzas) {
            if (IsPassphraseStanza(stanza)) {
                return Fail(Cause::AgeNeedsPassphrase);
            }
        }
        return Fail(Cause::AgeWrongKey);
    }
    for (std::size_t i = 0; i < stanzas.size(); ++i) {
        const Stanza& stanza = stanzas[i];
        const CheckedStanza& fields = checked[i];
        // Each X25519 identity is tried in turn; a body that does not unwrap moves on to the next
        // identity, then to the next stanza.
        if (fields.kind == CheckedStanza::X25519) {
            for (const X25519Identity& identity : identities.x25519) {
                Key32 shared;
                // An all-zero shared secret means a share chosen to cancel the key.
                if (crypto_scalarmult(shared.data(), identity.secret.data(), fields.share.data()) !=
                    0) {
                    // A zero secret ends the whole search, not just the attempt with this
                    // identity.
                    return Fail(Cause::AgeZeroSecret);
                }
                const Key32 wrapKey =
                    SharedWrapKey(shared, fields.share, identity.publicKey, X25519Info);
                if (UnwrapFileKey(wrapKey, stanza.body, fileKey)) {
                    return std::nullopt;
                }
            }
            continue;
        }
        if (fields.kind == CheckedStanza::Other) {
            continue;
        }
        const SshKeyType type =
            fields.kind == CheckedStanza::Ed25519 ? SshKeyType::Ed25519 : SshKeyType::Rsa;
        for (const SshIdentity& identity : identities.ssh) {
            // Only an identity of the stanza's type whose tag matches is tried; for example, an
            // ed25519 stanza tagged for key B skips key A.
            if (identity.publicKey.type != type || identity.publicKey.tag != fields.tag) {
                continue;
            }
            bool opened = false;
            Fault failure = type == SshKeyType::Ed25519
                                ? OpenEd25519(stanza, fields, identity, fileKey, opened)
                                : OpenRsa(stanza, identity, fileKey, opened);
            // The first matching identity decides: if it opened, the key is returned; otherwise
            // its failure ends the search without trying later stanzas.
            if (opened) {
                return std::nullopt;
            }
            return failure;
        }
    }
    return Fail(Cause::AgeWrongKey);
}

} // namespace CryptMod::age

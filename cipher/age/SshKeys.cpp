/*
 * Parses SSH public keys written as authorized_keys-style text into an SshPublicKey, and writes
 * one back as text. ParseSshRecipient checks the type word and base64-decodes the key blob.
 * SshKeyFromWire then records the blob, a tag cut from its SHA-256, and either the ed25519 key
 * turned into X25519 or an OpenSSL RSA key. Afterwards the blob's own type must match the written
 * one. Only ssh-ed25519 and ssh-rsa are accepted; another well-formed name gives RecipientSshType,
 * a short RSA key RecipientRsaSize, and malformed input RecipientSshKey.
 */
#include "cipher/age/SshKeys.h"

#include "cipher/age/Base64.h"
#include "cipher/age/OpenSslHandles.h"
#include "cipher/age/Sodium.h"
#include "cipher/age/SshWire.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <sodium.h>

#include <algorithm>

namespace CryptMod::age {
namespace {

Failure Damaged() {
    return Failure{Cause::RecipientSshKey};
}

// An mpint that is positive and without a needless leading zero byte.
bool PositiveMpint(std::string_view field) {
    // Empty or with the high bit set is refused, since that would read as zero or negative.
    if (field.empty() || (field[0] & 0x80) != 0) {
        return false;
    }
    // A leading zero byte is allowed only before a byte with its high bit set: 00 80 passes, 00 7F
    // is refused, 7F passes.
    return field.size() == 1 || field[0] != 0 || (field[1] & 0x80) != 0;
}

// Both fields are big-endian mpints; a null RsaKey is returned on any failure, and the unique_ptrs
// free everything built so far on each path.
RsaKey RsaPublicKey(std::string_view e, std::string_view n) {
    const std::unique_ptr<BIGNUM, BnFree> modulus(
        BN_bin2bn(WireBytes(n), static_cast<int>(n.size()), nullptr));
    const std::unique_ptr<BIGNUM, BnFree> exponent(
        BN_bin2bn(WireBytes(e), static_cast<int>(e.size()), nullptr));
    const std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
    if (!modulus || !exponent || !build ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get())) {
        return nullptr;
    }
    const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        return nullptr;
    }
    // Ownership of the new key passes to the RsaKey, which frees it with EVP_PKEY_free.
    return RsaKey(key, EVP_PKEY_free);
}

} // namespace

bool LooksLikeSshKey(std::string_view text) {
    // The type is the text before the first blank; text with no blank, even a bare "ssh-ed25519",
    // is not taken as a key line.
    const auto space = text.find_first_of(" \t");
    if (space == std::string_view::npos) {
        return false;
    }
    const std::string_view type = text.substr(0, space);
    // The broad prefixes send unsupported SSH types to the SSH parser, so they get
    // RecipientSshType instead of RecipientNotKey.
    return type.starts_with("ssh-") || type.starts_with("ecdsa-") || type.starts_with("sk-");
}

Fault SshKeyFromWire(const std::uint8_t* wire, std::size_t size, SshPublicKey& key) {
    EnsureSodium();
    WireReader reader(wire, size);
    std::string_view type;
    if (!reader.ReadString(type) || !IsWireName(type)) {
        return Damaged();
    }
    // The blob and its tag are stored before the type checks, so they are filled in even when a
    // later check fails.
    key.wire.assign(wire, wire + size);
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), wire, size);
    // The tag is the first tag.size() bytes of the SHA-256 of the whole blob.
    std::copy_n(digest.begin(), key.tag.size(), key.tag.begin());
    if (type == SshEd25519Type) {
        std::string_view point;
        // The blob must hold exactly the type and a 32-byte point, with nothing after them.
        if (!reader.ReadString(point) || !reader.AtEnd() ||
            point.size() != crypto_sign_ed25519_PUBLICKEYBYTES) {
            return Damaged();
        }
        key.type = SshKeyType::Ed25519;
        // Refuses points off the curve and of small order.
        if (crypto_sign_ed25519_pk_to_curve25519(key.x25519.data(), WireBytes(point)) != 0) {
            return Damaged();
        }
        return std::nullopt;
    }
    if (type == SshRsaType) {
        std::string_view e;
        std::string_view n;
        // e comes before n, as the ssh-rsa blob orders them, and nothing may follow.
        if (!reader.ReadString(e) || !reader.ReadString(n) || !reader.AtEnd() ||
            !PositiveMpint(e) || !PositiveMpint(n)) {
            return Damaged();
        }
        key.type = SshKeyType::Rsa;
        key.rsa = RsaPublicKey(e, n);
        if (!key.rsa) {
            return Damaged();
        }
        const int bits = EVP_PKEY_get_bits(key.rsa.get());
        // The bit count OpenSSL reports is returned as text with the failure.
        if (bits < SmallestRsaBits) {
            return Failure{Cause::RecipientRsaSize, {}, 0, 0, std::to_string(bits)};
        }
        return std::nullopt;
    }
    return Failure{Cause::RecipientSshType, {}, 0, 0, std::string(type)};
}

Fault ParseSshRecipient(std::string_view text, SshPublicKey& key) {
    const std::string_view blanks = " \t";
    const auto typeEnd = text.find_first_of(blanks);
    if (typeEnd == std::string_view::npos) {
        return Damaged();
    }
    const std::string_view type = text.substr(0, typeEnd);
    if (!IsWireName(type)) {
        return Damaged();
    }
    if (type != SshEd25519Type && type != SshRsaType) {
        return Failure{Cause::RecipientSshType, {}, 0, 0, std::string(type)};
    }
    // The key field runs from the first non-blank after the type to the next blank; any comment
    // after it is ignored.
    const auto start = text.find_first_not_of(blanks, typeEnd);
    if (start == std::string_view::npos) {
        return Damaged();
    }
    const auto end = text.find_first_of(blanks, start);
    const std::string_view encoded = text.substr(start, end - start);
    // The buffer allows 3 bytes per 4 characters plus 3 spare: 68 characters give 54 bytes. A
    // length that is not a multiple of 4, a failed decode or an empty result is refused.
    std::vector<std::uint8_t> wire(encoded.size() / 4 * 3 + 3);
    const std::ptrdiff_t size =
        encoded.size() % 4 == 0 ? DecodePaddedBase64(encoded, wire.data(), wire.size()) : -1;
    if (size <= 0) {
        return Damaged();
    }
    if (auto failure = SshKeyFromWire(wire.data(), static_cast<std::size_t>(size), key)) {
        return failure;
    }
    // The type written before the key must be the key's own.
    const bool ed25519 = type == SshEd25519Type;
    // "ssh-rsa" written before an ed25519 blob, or the reverse, is refused.
    if (ed25519 != (key.type == SshKeyType::Ed25519)) {
        return Damaged();
    }
    return std::nullopt;
}

std::string SshRecipientText(const SshPublicKey& key) {
    std::string text(key.type == SshKeyType::Ed25519 ? SshEd25519Type : SshRsaType);
    text += ' ';
    // Padded base64 takes 4 characters per 3 bytes, rounded up, plus one spare: a 51-byte blob
    // gives 69, then it is cut to the length the encoder returns.
    std::string encoded((key.wire.size() + 2) / 3 * 4 + 1, '\0');
    encoded.resize(EncodePaddedBase64(key.wire.data(), key.wire.size(), encoded.data()));
    return text + encoded;
}

} // namespace CryptMod::age

#include "cipher/age/SshPrivateKey.h"

#include "cipher/age/Base64.h"
#include "cipher/age/OpenSslHandles.h"
#include "cipher/age/OpensshKeyFile.h"
#include "cipher/age/Sodium.h"
#include "cipher/age/SshWire.h"

#include <libssh/libssh.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/pem.h>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace CryptMod::age {
namespace {

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SshKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

// libssh's text of an exported key: wiped, then freed.
struct ExportFree {
    void operator()(char* text) const {
        sodium_memzero(text, std::strlen(text));
        ssh_string_free_char(text);
    }
};

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

Failure Fail(Cause cause, const std::filesystem::path& file, std::string text = {}) {
    return Failure{cause, file, 0, 0, std::move(text)};
}

// Called by libssh when the key is protected and no passphrase was given: notes it and
// gives none.
int NotePassphraseAsked(const char*, char*, std::size_t, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

// The X25519 scalar of an ssh-ed25519 key from its fields in a private section, which
// must hold the same public key.
bool Ed25519Secret(WireReader& reader, const SshPublicKey& publicKey, Key32& secret) {
    std::string_view type;
    std::string_view point;
    std::string_view both; // the 32 secret bytes, then the public point
    if (!reader.ReadString(type) || type != SshEd25519Type || !reader.ReadString(point) ||
        !reader.ReadString(both) || point.size() != crypto_sign_ed25519_PUBLICKEYBYTES ||
        both.size() != crypto_sign_ed25519_SECRETKEYBYTES ||
        both.substr(crypto_sign_ed25519_SEEDBYTES) != point ||
        publicKey.wire.size() < point.size() ||
        std::memcmp(publicKey.wire.data() + publicKey.wire.size() - point.size(), point.data(),
                    point.size()) != 0) {
        return false;
    }
    // The secret must give the public key: a changed byte in it would give another key,
    // which opens nothing.
    std::array<unsigned char, crypto_sign_ed25519_PUBLICKEYBYTES> derived{};
    SecretString expanded(crypto_sign_ed25519_SECRETKEYBYTES, '\0');
    if (crypto_sign_ed25519_seed_keypair(derived.data(),
                                         reinterpret_cast<unsigned char*>(expanded.data()),
                                         WireBytes(both)) != 0 ||
        std::memcmp(derived.data(), point.data(), derived.size()) != 0) {
        return false;
    }
    return crypto_sign_ed25519_sk_to_curve25519(secret.data(), WireBytes(both)) == 0;
}

struct BnClearFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BnClearFree>;
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// Secure numbers go to a secure block that OpenSSL clears when it frees it.
Bignum ToBignum(std::string_view mpint) {
    Bignum number(BN_secure_new());
    if (!number || !BN_bin2bn(WireBytes(mpint), static_cast<int>(mpint.size()), number.get())) {
        return nullptr;
    }
    return number;
}

// The RSA private key from its OpenSSH fields (n, e, d, iqmp, p, q); the exponents of
// the Chinese remainder theorem, which OpenSSH does not store, computed by OpenSSL.
RsaKey RsaFromFields(std::string_view n, std::string_view e, std::string_view d,
                     std::string_view iqmp, std::string_view p, std::string_view q) {
    const Bignum modulus = ToBignum(n), exponent = ToBignum(e), privateExponent = ToBignum(d),
                 coefficient = ToBignum(iqmp), prime1 = ToBignum(p), prime2 = ToBignum(q);
    const Bignum exponent1(BN_secure_new()), exponent2(BN_secure_new()), less(BN_secure_new());
    const std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_secure_new());
    if (!modulus || !exponent || !privateExponent || !coefficient || !prime1 || !prime2 ||
        !exponent1 || !exponent2 || !less || !context ||
        !BN_sub(less.get(), prime1.get(), BN_value_one()) ||
        !BN_mod(exponent1.get(), privateExponent.get(), less.get(), context.get()) ||
        !BN_sub(less.get(), prime2.get(), BN_value_one()) ||
        !BN_mod(exponent2.get(), privateExponent.get(), less.get(), context.get())) {
        return nullptr;
    }
    const std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
    const std::pair<const char*, const BIGNUM*> fields[] = {
        {OSSL_PKEY_PARAM_RSA_N, modulus.get()},
        {OSSL_PKEY_PARAM_RSA_E, exponent.get()},
        {OSSL_PKEY_PARAM_RSA_D, privateExponent.get()},
        {OSSL_PKEY_PARAM_RSA_FACTOR1, prime1.get()},
        {OSSL_PKEY_PARAM_RSA_FACTOR2, prime2.get()},
        {OSSL_PKEY_PARAM_RSA_EXPONENT1, exponent1.get()},
        {OSSL_PKEY_PARAM_RSA_EXPONENT2, exponent2.get()},
        {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, coefficient.get()}};
    if (!build) {
        return nullptr;
    }
    for (const auto& [name, value] : fields) {
        if (!OSSL_PARAM_BLD_push_BN(build.get(), name, value)) {
            return nullptr;
        }
    }
    const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> keyContext(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !keyContext || EVP_PKEY_fromdata_init(keyContext.get()) <= 0 ||
        EVP_PKEY_fromdata(keyContext.get(), &key, EVP_PKEY_KEYPAIR, params.get()) <= 0) {
        return nullptr;
    }
    return RsaKey(key, EVP_PKEY_free);
}

// Whether the private key's parts agree with each other and with its public key (OpenSSL's
// pairwise check): a damaged one would open nothing, and is said to be damaged now.
bool RsaIsSound(const RsaKey& key) {
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(
        key ? EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr) : nullptr);
    return context && EVP_PKEY_pairwise_check(context.get()) == 1;
}

// The RSA private key from its fields in a private section, which must hold the same
// public key.
RsaKey RsaSecret(WireReader& reader, const SshPublicKey& publicKey) {
    WireReader publicReader(publicKey.wire.data(), publicKey.wire.size());
    std::string_view type, n, e, d, iqmp, p, q, publicType, publicE, publicN;
    if (!reader.ReadString(type) || type != SshRsaType || !reader.ReadString(n) ||
        !reader.ReadString(e) || !reader.ReadString(d) || !reader.ReadString(iqmp) ||
        !reader.ReadString(p) || !reader.ReadString(q) || !publicReader.ReadString(publicType) ||
        !publicReader.ReadString(publicE) || !publicReader.ReadString(publicN) || publicE != e ||
        publicN != n) {
        return nullptr;
    }
    RsaKey key = RsaFromFields(n, e, d, iqmp, p, q);
    return RsaIsSound(key) ? key : nullptr;
}

// The private half of the identity from a private section in the clear: two equal check
// numbers, the key, its comment, then padding 1, 2, 3, ... up to a whole number of the
// cipher's blocks.
bool SecretOfSection(std::string_view section, std::size_t blockSize, SshIdentity& identity) {
    WireReader reader(WireBytes(section), section.size());
    std::uint32_t check1 = 0;
    std::uint32_t check2 = 0;
    std::string_view comment;
    if (section.size() % blockSize != 0 || !reader.ReadUint32(check1) ||
        !reader.ReadUint32(check2) || check1 != check2) {
        return false;
    }
    const bool ok = identity.publicKey.type == SshKeyType::Ed25519
                        ? Ed25519Secret(reader, identity.publicKey, identity.x25519Secret)
                        : (identity.rsaPrivate = RsaSecret(reader, identity.publicKey)) != nullptr;
    if (!ok || !reader.ReadString(comment)) {
        return false;
    }
    std::uint8_t padding = 0;
    for (std::uint8_t expected = 1; reader.ReadByte(padding); ++expected) {
        if (padding != expected) {
            return false;
        }
    }
    return true;
}

// The public key of an OpenSSH key's public field; failures name the file.
Fault PublicKeyOf(std::string_view wire, const std::filesystem::path& file, SshPublicKey& key) {
    const Fault parsed = SshKeyFromWire(WireBytes(wire), wire.size(), key);
    if (!parsed) {
        return std::nullopt;
    }
    // A key too small to be a recipient is no identity either.
    return Fail(parsed->cause == Cause::RecipientSshType ? Cause::IdentitySshType
                                                         : Cause::IdentitySshKey,
                file, parsed->text);
}

// What a key in OpenSSH's own format shows without its passphrase: its public key, a
// cipher known here, and protection fields that agree.
Fault CheckInTheClear(const OpensshFields& fields, const std::filesystem::path& file,
                      SshPublicKey& key) {
    if (auto failure = PublicKeyOf(fields.publicKey, file, key)) {
        return failure;
    }
    if (!KnowsSectionCipher(fields.cipher)) {
        return IsWireName(fields.cipher)
                   ? Fail(Cause::IdentitySshCipher, file, std::string(fields.cipher))
                   : Fail(Cause::IdentitySshKey, file);
    }
    if (!ProtectionIsSound(fields)) {
        return Fail(Cause::IdentitySshKey, file);
    }
    if (const std::uint32_t rounds = BcryptRounds(fields); rounds > MaxBcryptRounds) {
        return Fail(Cause::IdentitySshRounds, file, std::to_string(rounds));
    }
    return std::nullopt;
}

// The identity of a key in OpenSSH's own format, protected or not: the fields are read
// here, the private section decrypted with the passphrase, so no library but the
// cipher's sees (and keeps copies of) the key.
Fault FromOpenssh(const SecretText& text, const SecretText* passphrase,
                  const std::filesystem::path& file, SshIdentity& identity,
                  const std::function<bool()>& stopRequested) {
    SecretString blob;
    OpensshFields fields;
    if (!ReadOpensshKey(text.view(), blob, fields)) {
        return Fail(Cause::IdentitySshKey, file);
    }
    if (auto failure = CheckInTheClear(fields, file, identity.publicKey)) {
        return failure;
    }
    SecretText section;
    std::size_t blockSize = 0;
    switch (OpenPrivateSection(fields, passphrase, section, blockSize, stopRequested)) {
    case SectionOpened::Open:
        break;
    case SectionOpened::WrongPassphrase:
        return Fail(Cause::IdentityPassphraseWrong, file);
    case SectionOpened::Damaged:
        return Fail(Cause::IdentitySshKey, file);
    case SectionOpened::Stopped:
        return Fail(Cause::Stopped, file);
    }
    // Open: the fields around it are sound, so what is wrong inside is the key's damage,
    // found now rather than when a file's stanza does not open with it.
    return SecretOfSection(section.view(), blockSize, identity)
               ? std::nullopt
               : Fault(Fail(Cause::IdentitySshPrivateDamaged, file));
}

// The RSA private key of a PEM text (libssh's export), read by OpenSSL.
RsaKey RsaFromPem(const SecretString& pem) {
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key == nullptr) {
        return nullptr;
    }
    RsaKey owned(key, EVP_PKEY_free);
    return EVP_PKEY_is_a(key, "RSA") ? owned : nullptr;
}

// The RSA key of a PEM key libssh imported, from its unencrypted export, which OpenSSL
// reads.
bool TakePrivate(ssh_key key, SshIdentity& identity) {
    char* exportedText = nullptr;
    if (identity.publicKey.type != SshKeyType::Rsa ||
        ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &exportedText) != SSH_OK) {
        return false;
    }
    const std::unique_ptr<char, ExportFree> owned(exportedText);
    identity.rsaPrivate = RsaFromPem(SecretString(exportedText));
    return identity.rsaPrivate != nullptr;
}

// Imports the key; `asked` tells whether libssh wanted a passphrase it was not given.
SshKey Import(const SecretText& text, const SecretText* passphrase, bool& asked) {
    ssh_key key = nullptr;
    asked = false;
    const int status = ssh_pki_import_privkey_base64(
        text.str().c_str(), passphrase ? passphrase->str().c_str() : nullptr,
        passphrase ? nullptr : NotePassphraseAsked, passphrase ? nullptr : &asked, &key);
    return SshKey(status == SSH_OK ? key : nullptr);
}

Fault CheckType(ssh_key key, const std::filesystem::path& file) {
    const ssh_keytypes_e type = ssh_key_type(key);
    if (type != SSH_KEYTYPE_ED25519 && type != SSH_KEYTYPE_RSA) {
        const char* name = ssh_key_type_to_char(type);
        return Fail(Cause::IdentitySshType, file, name ? name : "?");
    }
    return std::nullopt;
}

} // namespace

bool LooksLikeSshPrivateKey(std::string_view text) {
    const std::string_view first = text.substr(0, text.find('\n'));
    return first.starts_with("-----BEGIN") &&
           first.find("PRIVATE KEY-----") != std::string_view::npos;
}

Fault InspectSshPrivateKey(const SecretText& text, const std::filesystem::path& file,
                           bool& isProtected) {
    if (IsOpensshKeyText(text.view())) {
        SecretString blob;
        OpensshFields fields;
        if (!ReadOpensshKey(text.view(), blob, fields)) {
            return Fail(Cause::IdentitySshKey, file);
        }
        isProtected = IsProtected(fields);
        if (!isProtected) {
            SshIdentity identity;
            return FromOpenssh(text, nullptr, file, identity, {});
        }
        // All but the private section is in the clear: what is wrong there is said before
        // anyone types the passphrase for nothing.
        SshPublicKey key;
        return CheckInTheClear(fields, file, key);
    }
    bool asked = false;
    const SshKey key = Import(text, nullptr, asked);
    isProtected = !key && asked;
    if (isProtected) {
        return std::nullopt;
    }
    if (!key) {
        return Fail(Cause::IdentitySshKey, file);
    }
    return CheckType(key.get(), file);
}

bool SshPublicKeyInTheClear(const SecretText& text, SshPublicKey& key) {
    SecretString blob;
    OpensshFields fields;
    return ReadOpensshKey(text.view(), blob, fields) &&
           !SshKeyFromWire(WireBytes(fields.publicKey), fields.publicKey.size(), key);
}

Fault LoadSshPrivateKey(const SecretText& text, const SecretText* passphrase,
                        const std::filesystem::path& file, SshIdentity& identity,
                        const std::function<bool()>& stopRequested) {
    EnsureSodium();
    if (IsOpensshKeyText(text.view())) {
        return FromOpenssh(text, passphrase, file, identity, stopRequested);
    }
    // PEM keys: libssh decrypts and reads them.
    bool asked = false;
    const SshKey key = Import(text, passphrase, asked);
    if (!key) {
        return Fail(passphrase ? Cause::IdentityPassphraseWrong : Cause::IdentitySshKey, file);
    }
    if (auto failure = CheckType(key.get(), file)) {
        return failure;
    }
    char* encoded = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &encoded) != SSH_OK) {
        return Fail(Cause::IdentitySshKey, file);
    }
    const std::string_view encodedView(encoded);
    std::vector<std::uint8_t> wire(encodedView.size() / 4 * 3 + 3);
    const std::ptrdiff_t size = DecodePaddedBase64(encodedView, wire.data(), wire.size());
    ssh_string_free_char(encoded);
    if (size <= 0) {
        return Fail(Cause::IdentitySshKey, file);
    }
    if (auto failure = PublicKeyOf(
            {reinterpret_cast<const char*>(wire.data()), static_cast<std::size_t>(size)}, file,
            identity.publicKey)) {
        return failure;
    }
    if (!TakePrivate(key.get(), identity)) {
        return Fail(Cause::IdentitySshKey, file);
    }
    return RsaIsSound(identity.rsaPrivate) ? std::nullopt
                                           : Fault(Fail(Cause::IdentitySshPrivateDamaged, file));
}

} // namespace CryptMod::age

#include "cipher/age/SshPrivateKey.h"

#include "cipher/age/Base64.h"
#include "cipher/age/OpenSslHandles.h"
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

#include <cstring>
#include <memory>

namespace CryptMod::age {
namespace {

constexpr std::string_view OpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view OpensshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view OpensshMagic{"openssh-key-v1\0", 15};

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

// The bytes between an OpenSSH key's begin and end lines, decoded; false when the text
// is not one.
bool OpensshBlob(std::string_view text, SecretString& blob) {
    const auto begin = text.find(OpensshBegin);
    const auto end = text.find(OpensshEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return false;
    }
    SecretString encoded;
    encoded.reserve(end - begin);
    for (const char c :
         text.substr(begin + OpensshBegin.size(), end - begin - OpensshBegin.size())) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
            encoded += c;
        }
    }
    blob.resize(encoded.size() / 4 * 3 + 3);
    const std::ptrdiff_t size =
        DecodePaddedBase64({encoded.data(), encoded.size()},
                           reinterpret_cast<unsigned char*>(blob.data()), blob.size());
    if (size < 0) {
        return false;
    }
    blob.resize(static_cast<std::size_t>(size));
    return true;
}

// The OpenSSH container's fields: cipher, public key and private section.
struct OpensshFields {
    std::string_view cipher;
    std::string_view publicKey;
    std::string_view privateSection;
};

bool ParseOpenssh(const SecretString& blob, OpensshFields& fields) {
    if (std::string_view(blob.data(), blob.size()).substr(0, OpensshMagic.size()) != OpensshMagic) {
        return false;
    }
    WireReader reader(reinterpret_cast<const unsigned char*>(blob.data()) + OpensshMagic.size(),
                      blob.size() - OpensshMagic.size());
    std::string_view kdf;
    std::string_view kdfOptions;
    std::uint32_t keys = 0;
    return reader.ReadString(fields.cipher) && reader.ReadString(kdf) &&
           reader.ReadString(kdfOptions) && reader.ReadUint32(keys) && keys == 1 &&
           reader.ReadString(fields.publicKey) && reader.ReadString(fields.privateSection);
}

// The X25519 scalar of an ssh-ed25519 key from the private section of an unencrypted
// OpenSSH key, which must hold the same public key.
bool Ed25519Secret(std::string_view section, const SshPublicKey& publicKey, Key32& secret) {
    WireReader reader(WireBytes(section), section.size());
    std::uint32_t check1 = 0;
    std::uint32_t check2 = 0;
    std::string_view type;
    std::string_view point;
    std::string_view both; // the 32 secret bytes, then the public point
    if (!reader.ReadUint32(check1) || !reader.ReadUint32(check2) || check1 != check2 ||
        !reader.ReadString(type) || type != SshEd25519Type || !reader.ReadString(point) ||
        !reader.ReadString(both) || point.size() != crypto_sign_ed25519_PUBLICKEYBYTES ||
        both.size() != crypto_sign_ed25519_SECRETKEYBYTES ||
        both.substr(crypto_sign_ed25519_SEEDBYTES) != point ||
        publicKey.wire.size() < point.size() ||
        std::memcmp(publicKey.wire.data() + publicKey.wire.size() - point.size(), point.data(),
                    point.size()) != 0) {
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

// The RSA private key from the private section of an unencrypted OpenSSH key, which
// must hold the same public key.
RsaKey RsaSecret(std::string_view section, const SshPublicKey& publicKey) {
    WireReader reader(WireBytes(section), section.size());
    WireReader publicReader(publicKey.wire.data(), publicKey.wire.size());
    std::uint32_t check1 = 0;
    std::uint32_t check2 = 0;
    std::string_view type, n, e, d, iqmp, p, q, publicType, publicE, publicN;
    if (!reader.ReadUint32(check1) || !reader.ReadUint32(check2) || check1 != check2 ||
        !reader.ReadString(type) || type != SshRsaType || !reader.ReadString(n) ||
        !reader.ReadString(e) || !reader.ReadString(d) || !reader.ReadString(iqmp) ||
        !reader.ReadString(p) || !reader.ReadString(q) || !publicReader.ReadString(publicType) ||
        !publicReader.ReadString(publicE) || !publicReader.ReadString(publicN) || publicE != e ||
        publicN != n) {
        return nullptr;
    }
    return RsaFromFields(n, e, d, iqmp, p, q);
}

// The public key of an OpenSSH key's public field; failures name the file.
Outcome PublicKeyOf(std::string_view wire, const std::filesystem::path& file, SshPublicKey& key) {
    const Outcome parsed = SshKeyFromWire(WireBytes(wire), wire.size(), key);
    if (!parsed) {
        return std::nullopt;
    }
    // A key too small to be a recipient is no identity either.
    return Fail(parsed->cause == Cause::RecipientSshType ? Cause::IdentitySshType
                                                         : Cause::IdentitySshKey,
                file, parsed->text);
}

// The identity of an unencrypted OpenSSH key: its fields are all in the clear, so no
// library needs to see (and keep copies of) the text.
Outcome FromOpenssh(const OpensshFields& fields, const std::filesystem::path& file,
                    SshIdentity& identity) {
    if (auto failure = PublicKeyOf(fields.publicKey, file, identity.publicKey)) {
        return failure;
    }
    const bool ok =
        identity.publicKey.type == SshKeyType::Ed25519
            ? Ed25519Secret(fields.privateSection, identity.publicKey, identity.x25519Secret)
            : (identity.rsaPrivate = RsaSecret(fields.privateSection, identity.publicKey)) !=
                  nullptr;
    return ok ? std::nullopt : Outcome(Fail(Cause::IdentitySshKey, file));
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

// The X25519 scalar or RSA key of a key libssh imported, from its unencrypted export:
// the OpenSSH format, or PEM, which OpenSSL reads. False when libssh cannot export it
// (libssh 0.10 cannot export RSA keys it read from the OpenSSH format).
bool TakePrivate(ssh_key key, SshIdentity& identity) {
    char* exportedText = nullptr;
    if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &exportedText) != SSH_OK) {
        return false;
    }
    const std::unique_ptr<char, ExportFree> owned(exportedText);
    const SecretString exported(exportedText);
    SecretString blob;
    OpensshFields fields;
    if (OpensshBlob({exported.data(), exported.size()}, blob)) {
        if (!ParseOpenssh(blob, fields) || fields.cipher != "none") {
            return false;
        }
        return identity.publicKey.type == SshKeyType::Ed25519
                   ? Ed25519Secret(fields.privateSection, identity.publicKey, identity.x25519Secret)
                   : (identity.rsaPrivate = RsaSecret(fields.privateSection, identity.publicKey)) !=
                         nullptr;
    }
    if (identity.publicKey.type != SshKeyType::Rsa) {
        return false;
    }
    identity.rsaPrivate = RsaFromPem(exported);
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

Outcome CheckType(ssh_key key, const std::filesystem::path& file) {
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

Outcome InspectSshPrivateKey(const SecretText& text, const std::filesystem::path& file,
                             bool& isProtected) {
    SecretString blob;
    OpensshFields fields;
    if (OpensshBlob(text.view(), blob) && ParseOpenssh(blob, fields)) {
        isProtected = fields.cipher != "none";
        if (!isProtected) {
            SshIdentity identity;
            return FromOpenssh(fields, file, identity);
        }
        // The type is known without the passphrase: the file says it in the clear.
        WireReader reader(WireBytes(fields.publicKey), fields.publicKey.size());
        std::string_view type;
        if (reader.ReadString(type) && type != SshEd25519Type && type != SshRsaType) {
            return Fail(Cause::IdentitySshType, file, std::string(type));
        }
#if LIBSSH_VERSION_INT < SSH_VERSION_INT(0, 11, 0)
        // libssh 0.10 decrypts such a key but cannot hand out its RSA key: said before
        // anyone types the passphrase for nothing.
        if (type == SshRsaType) {
            return Fail(Cause::IdentitySshRsaProtected, file);
        }
#endif
        return std::nullopt;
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
    return OpensshBlob(text.view(), blob) && ParseOpenssh(blob, fields) &&
           !SshKeyFromWire(WireBytes(fields.publicKey), fields.publicKey.size(), key);
}

Outcome LoadSshPrivateKey(const SecretText& text, const SecretText* passphrase,
                          const std::filesystem::path& file, SshIdentity& identity) {
    EnsureSodium();
    {
        SecretString blob;
        OpensshFields fields;
        if (OpensshBlob(text.view(), blob) && ParseOpenssh(blob, fields) &&
            fields.cipher == "none") {
            return FromOpenssh(fields, file, identity);
        }
    }
    // Protected keys and PEM keys: libssh decrypts and reads them.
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
        // What libssh decrypted but cannot hand out: a protected RSA key in the OpenSSH
        // format.
        return Fail(passphrase ? Cause::IdentitySshRsaProtected : Cause::IdentitySshKey, file);
    }
    return std::nullopt;
}

} // namespace CryptMod::age

#include "cipher/age/OpensshKeyFile.h"

#include "cipher/age/Base64.h"
#include "cipher/age/OpenSslHandles.h"
#include "cipher/age/SshWire.h"
#include "cipher/core/DetachableWork.h"

#include <botan/ffi.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace CryptMod::age {
namespace {

constexpr std::string_view OpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view OpensshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view OpensshMagic{"openssh-key-v1\0", 15};
constexpr std::string_view Unencrypted = "none";
constexpr std::string_view Bcrypt = "bcrypt";
// The padding of an unencrypted key's section fills it up to this.
constexpr std::size_t UnencryptedBlockSize = 8;

struct SectionCipher {
    std::string_view name;
    const EVP_CIPHER* (*evp)();
    std::size_t keySize;
    std::size_t ivSize;
    std::size_t blockSize;
    std::size_t tagSize; // after the section, outside its length
};

const SectionCipher SectionCiphers[] = {
    {"aes128-ctr", EVP_aes_128_ctr, 16, 16, 16, 0},
    {"aes192-ctr", EVP_aes_192_ctr, 24, 16, 16, 0},
    {"aes256-ctr", EVP_aes_256_ctr, 32, 16, 16, 0},
    {"aes128-cbc", EVP_aes_128_cbc, 16, 16, 16, 0},
    {"aes192-cbc", EVP_aes_192_cbc, 24, 16, 16, 0},
    {"aes256-cbc", EVP_aes_256_cbc, 32, 16, 16, 0},
    {"aes128-gcm@openssh.com", EVP_aes_128_gcm, 16, 12, 16, 16},
    {"aes256-gcm@openssh.com", EVP_aes_256_gcm, 32, 12, 16, 16},
    {"3des-cbc", EVP_des_ede3_cbc, 24, 8, 8, 0},
};

const SectionCipher* FindSectionCipher(std::string_view name) {
    for (const SectionCipher& cipher : SectionCiphers) {
        if (cipher.name == name) {
            return &cipher;
        }
    }
    return nullptr;
}

// The bytes between the begin and end lines, decoded; false when they are not base64.
bool DecodeBody(std::string_view text, SecretString& blob) {
    const auto end = text.find(OpensshEnd);
    if (!IsOpensshKeyText(text) || end == std::string_view::npos) {
        return false;
    }
    SecretText encoded;
    encoded.str().reserve(end);
    for (const char c : text.substr(OpensshBegin.size(), end - OpensshBegin.size())) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
            encoded.str() += c;
        }
    }
    blob.resize(encoded.size() / 4 * 3 + 3);
    const std::ptrdiff_t size = DecodePaddedBase64(
        encoded.view(), reinterpret_cast<unsigned char*>(blob.data()), blob.size());
    if (size < 0) {
        return false;
    }
    blob.resize(static_cast<std::size_t>(size));
    return true;
}

// bcrypt's options: the salt and the number of rounds.
bool ReadKdfOptions(std::string_view kdfOptions, std::string_view& salt, std::uint32_t& rounds) {
    WireReader reader(WireBytes(kdfOptions), kdfOptions.size());
    return reader.ReadString(salt) && reader.ReadUint32(rounds) && reader.AtEnd() &&
           !salt.empty() && rounds != 0;
}

// bcrypt_pbkdf of the length asked for.
bool RunBcrypt(std::uint32_t rounds, const SecretText& passphrase, std::string_view salt,
               SecretText& out) {
    // A length of 0 would make Botan take strlen: the text ends in a NUL, so that is 0 too.
    return botan_pwdhash("Bcrypt-PBKDF", rounds, 0, 0,
                         reinterpret_cast<std::uint8_t*>(out.str().data()), out.size(),
                         passphrase.str().c_str(), passphrase.size(), WireBytes(salt),
                         salt.size()) == 0;
}

// Botan's static objects (its pool of locked memory above all) made here, once, by one
// round of bcrypt, and kept while a bcrypt left behind by a stop still runs: a process
// ending meanwhile would destroy them under it.
void PrepareBcryptBesideTheRun() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        SecretText out;
        out.str().assign(1, '\0');
        RunBcrypt(1, SecretText(), "salt", out);
        DetachableWork::KeepStaticsWhileRunning();
    });
}

// bcrypt_pbkdf(passphrase, salt, rounds) of the length asked for, on a thread of its own
// that a stop leaves behind: Stopped when stopRequested said yes first.
SectionOpened DeriveKeyAndIv(std::string_view kdfOptions, const SecretText& passphrase,
                             SecretText& keyAndIv, std::size_t size,
                             const std::function<bool()>& stopRequested) {
    // Shared with the thread, which a stop leaves to finish alone: the last holder wipes
    // the secrets.
    struct Job {
        SecretText passphrase;
        std::string salt;
        std::uint32_t rounds = 0;
        SecretText keyAndIv;
        bool derived = false;
    };
    const auto job = std::make_shared<Job>();
    std::string_view salt;
    if (!ReadKdfOptions(kdfOptions, salt, job->rounds) || job->rounds > MaxBcryptRounds) {
        return SectionOpened::Damaged;
    }
    job->passphrase = SecretText(passphrase.view());
    job->salt = salt;
    job->keyAndIv.str().assign(size, '\0');
    PrepareBcryptBesideTheRun();
    DetachableWork work([job] {
        job->derived = RunBcrypt(job->rounds, job->passphrase, job->salt, job->keyAndIv);
        job->passphrase = SecretText(); // wipes the copy at once
    });
    if (!work.Wait(stopRequested)) {
        return SectionOpened::Stopped;
    }
    if (!job->derived) {
        return SectionOpened::Damaged;
    }
    keyAndIv = std::move(job->keyAndIv);
    return SectionOpened::Open;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

SectionOpened Decrypt(const SectionCipher& cipher, const SecretText& keyAndIv,
                      const OpensshFields& fields, SecretText& section) {
    const std::string_view in = fields.privateSection;
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (in.size() > INT_MAX || !context ||
        EVP_DecryptInit_ex(context.get(), cipher.evp(), nullptr, keyAndIv.bytes(),
                           keyAndIv.bytes() + cipher.keySize) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return SectionOpened::Damaged;
    }
    if (cipher.tagSize != 0) {
        // OpenSSL keeps its own copy of the tag: it only reads this one.
        void* tag = const_cast<char*>(fields.tag.data());
        if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG,
                                static_cast<int>(cipher.tagSize), tag) != 1) {
            return SectionOpened::Damaged;
        }
    }
    section.str().assign(in.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(section.str().data());
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(context.get(), out, &written, WireBytes(in),
                          static_cast<int>(in.size())) != 1) {
        return SectionOpened::Damaged;
    }
    // Only the tag of AES-GCM fails here: what no passphrase but the right one passes.
    if (EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1) {
        return SectionOpened::WrongPassphrase;
    }
    if (static_cast<std::size_t>(written) + static_cast<std::size_t>(last) != in.size()) {
        return SectionOpened::Damaged;
    }
    // Two equal random numbers begin the section: the passphrase was right.
    return in.size() >= 8 && std::memcmp(out, out + 4, 4) == 0 ? SectionOpened::Open
                                                               : SectionOpened::WrongPassphrase;
}

} // namespace

bool IsOpensshKeyText(std::string_view text) {
    return text.starts_with(OpensshBegin) &&
           (text.size() == OpensshBegin.size() || text[OpensshBegin.size()] == '\n' ||
            text[OpensshBegin.size()] == '\r');
}

bool ReadOpensshKey(std::string_view text, SecretString& blob, OpensshFields& fields) {
    if (!DecodeBody(text, blob) ||
        std::string_view(blob.data(), blob.size()).substr(0, OpensshMagic.size()) != OpensshMagic) {
        return false;
    }
    WireReader reader(reinterpret_cast<const unsigned char*>(blob.data()) + OpensshMagic.size(),
                      blob.size() - OpensshMagic.size());
    std::uint32_t keys = 0;
    if (!reader.ReadString(fields.cipher) || !reader.ReadString(fields.kdf) ||
        !reader.ReadString(fields.kdfOptions) || !reader.ReadUint32(keys) || keys != 1 ||
        !reader.ReadString(fields.publicKey) || !reader.ReadString(fields.privateSection)) {
        return false;
    }
    fields.tag = {blob.data() + blob.size() - reader.Remaining(), reader.Remaining()};
    return true;
}

bool IsProtected(const OpensshFields& fields) {
    return fields.cipher != Unencrypted;
}

std::uint32_t BcryptRounds(const OpensshFields& fields) {
    std::string_view salt;
    std::uint32_t rounds = 0;
    return fields.kdf == Bcrypt && ReadKdfOptions(fields.kdfOptions, salt, rounds) ? rounds : 0;
}

bool KnowsSectionCipher(std::string_view name) {
    return name == Unencrypted || FindSectionCipher(name) != nullptr;
}

bool ProtectionIsSound(const OpensshFields& fields) {
    if (!IsProtected(fields)) {
        return fields.kdf == Unencrypted && fields.kdfOptions.empty() && fields.tag.empty();
    }
    const SectionCipher* cipher = FindSectionCipher(fields.cipher);
    std::string_view salt;
    std::uint32_t rounds = 0;
    return cipher != nullptr && fields.kdf == Bcrypt &&
           ReadKdfOptions(fields.kdfOptions, salt, rounds) &&
           fields.tag.size() == cipher->tagSize && !fields.privateSection.empty() &&
           fields.privateSection.size() % cipher->blockSize == 0;
}

SectionOpened OpenPrivateSection(const OpensshFields& fields, const SecretText* passphrase,
                                 SecretText& section, std::size_t& blockSize,
                                 const std::function<bool()>& stopRequested) {
    section = SecretText();
    if (!ProtectionIsSound(fields)) {
        return SectionOpened::Damaged;
    }
    if (!IsProtected(fields)) {
        blockSize = UnencryptedBlockSize;
        section = SecretText(fields.privateSection);
        return SectionOpened::Open;
    }
    if (passphrase == nullptr) {
        return SectionOpened::Damaged;
    }
    const SectionCipher& cipher = *FindSectionCipher(fields.cipher);
    SecretText keyAndIv;
    if (const SectionOpened derived = DeriveKeyAndIv(fields.kdfOptions, *passphrase, keyAndIv,
                                                     cipher.keySize + cipher.ivSize, stopRequested);
        derived != SectionOpened::Open) {
        return derived;
    }
    const SectionOpened opened = Decrypt(cipher, keyAndIv, fields, section);
    if (opened != SectionOpened::Open) {
        section = SecretText();
    }
    blockSize = cipher.blockSize;
    return opened;
}

} // namespace CryptMod::age

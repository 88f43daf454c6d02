// OpenSSH's own private key files ("BEGIN OPENSSH PRIVATE KEY", the "openssh-key-v1"
// container): their fields, and the private section, decrypted with the passphrase when
// the key is protected: the key and IV from bcrypt_pbkdf (Botan), the section's cipher
// from OpenSSL.
#pragma once

#include "cipher/core/Secret.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace CryptMod::age {

// Whether the text is a key in OpenSSH's own format (its first line says so), not PEM.
bool IsOpensshKeyText(std::string_view text);

// The container's fields, pointing into the decoded file.
struct OpensshFields {
    std::string_view cipher;
    std::string_view kdf;
    std::string_view kdfOptions;
    std::string_view publicKey;
    std::string_view privateSection; // encrypted unless the cipher is "none"
    std::string_view tag;            // what follows the section: the tag of AES-GCM
};

// Decodes the text into blob and reads its fields; false when the text is no such key or
// its container is damaged. The cipher may still be one KnowsSectionCipher refuses.
bool ReadOpensshKey(std::string_view text, SecretString& blob, OpensshFields& fields);

bool IsProtected(const OpensshFields& fields);

// The most bcrypt rounds a protected key may ask for. ssh-keygen writes 16 unless told
// otherwise (-a), and guides that raise it name 64 to a few hundred; a round costs about
// 8 ms here, so this is over a minute of waiting for one passphrase, far beyond any of
// them. A file asking more (2^31 rounds would be half a year) is refused before its
// passphrase is asked.
inline constexpr std::uint32_t MaxBcryptRounds = 10000;

// The bcrypt rounds a protected key's fields ask for; 0 when they are not readable.
std::uint32_t BcryptRounds(const OpensshFields& fields);

// Whether the private section's cipher is one read here: "none", AES in CTR, CBC or GCM
// mode and 3DES-CBC (chacha20-poly1305@openssh.com is not).
bool KnowsSectionCipher(std::string_view name);

// Whether the fields that say how the private section is protected agree with each other
// and with the section, for a known cipher: what can be checked without the passphrase.
bool ProtectionIsSound(const OpensshFields& fields);

enum class SectionOpened { Open, WrongPassphrase, Damaged, Stopped };

// The private section in the clear, in section: a copy for an unencrypted key, else
// decrypted with the passphrase. blockSize is the cipher's, which the padding at the end
// of the section fills up to. WrongPassphrase when the two check numbers at its start
// differ (or AES-GCM's tag does not match); Damaged when the fields break the format or
// ask for more than MaxBcryptRounds. bcrypt runs on a thread of its own (Botan cannot
// stop it halfway): `stopRequested` (may be empty) is asked while it runs, and Stopped
// comes back within 20 ms of its saying yes, leaving bcrypt to finish alone.
SectionOpened OpenPrivateSection(const OpensshFields& fields, const SecretText* passphrase,
                                 SecretText& section, std::size_t& blockSize,
                                 const std::function<bool()>& stopRequested = {});

} // namespace CryptMod::age

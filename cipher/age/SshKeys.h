// SSH public keys as the age format uses them for recipients: "ssh-ed25519" keys, taken
// to X25519, and "ssh-rsa" keys of 2048 bits or more, named in stanzas by a tag: the
// first four bytes of the SHA-256 of the key in the SSH wire format.
#pragma once

#include "cipher/age/KeyBytes.h"
#include "cipher/core/Failure.h"

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

inline constexpr std::string_view SshEd25519Type = "ssh-ed25519";
inline constexpr std::string_view SshRsaType = "ssh-rsa";
// age refuses smaller RSA keys.
inline constexpr int SmallestRsaBits = 2048;

enum class SshKeyType { Ed25519, Rsa };
using SshTag = std::array<std::uint8_t, 4>;

using RsaKey = std::shared_ptr<EVP_PKEY>;

struct SshPublicKey {
    SshKeyType type = SshKeyType::Ed25519;
    std::vector<std::uint8_t> wire; // the key in the SSH wire format
    SshTag tag{};
    std::array<std::uint8_t, 32> x25519{}; // ssh-ed25519: the key as an X25519 point
    RsaKey rsa;                            // ssh-rsa: the public key
};

// Whether a recipient's text is meant as an SSH key ("ssh-...", "ecdsa-...", "sk-..."
// and a space), so that what is wrong with it is said in SSH's terms.
bool LooksLikeSshKey(std::string_view text);

// "ssh-ed25519 AAAA... [comment]" or "ssh-rsa AAAA... [comment]" as in authorized_keys
// and .pub files. Failures: RecipientSshType (another type, named in `text`),
// RecipientRsaSize (the bits in `text`), RecipientSshKey (anything else).
Fault ParseSshRecipient(std::string_view text, SshPublicKey& key);

// The same for a key in the wire format (as a private key file holds its public half).
Fault SshKeyFromWire(const std::uint8_t* wire, std::size_t size, SshPublicKey& key);

// "ssh-ed25519 AAAA..." / "ssh-rsa AAAA...": the key as a recipient's text.
std::string SshRecipientText(const SshPublicKey& key);

} // namespace CryptMod::age

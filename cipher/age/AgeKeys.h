// X25519 keys of the age format as text: "age1..." recipients and
// "AGE-SECRET-KEY-1..." identities (Bech32).
#pragma once

#include "cipher/core/Secret.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CryptMod::age {

struct GeneratedIdentity {
    std::string secretKey; // "AGE-SECRET-KEY-1..." (wiped by the destructor)
    std::string recipient; // "age1..."
    ~GeneratedIdentity();
};

// A new identity from the system's random source.
GeneratedIdentity GenerateIdentity();

// The text of an identity file as age-keygen writes it: "# created: ...",
// "# public key: age1...", the secret key line.
SecretText IdentityFileText(const GeneratedIdentity& identity);

// The "age1..." text of an X25519 public key.
std::string RecipientText(const std::array<std::uint8_t, 32>& publicKey);

// True for a well-formed "age1..." X25519 recipient.
bool IsRecipient(std::string_view text);

// The public key of an "age1..." recipient; nullopt when it is not one.
std::optional<std::array<std::uint8_t, 32>> RecipientKey(std::string_view text);

} // namespace CryptMod::age

// A recipient stanza of the age header, and the one way every native stanza wraps the
// file key: ChaCha20-Poly1305 under a derived key with an all-zero nonce.
#pragma once

#include "cipher/age/KeyBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CryptMod::age {

struct Stanza {
    std::vector<std::string> args; // the type first
    std::vector<std::uint8_t> body;
};

// The file key sealed under key: 16 bytes and a 16-byte tag.
inline constexpr std::size_t WrappedKeySize = 32;

std::vector<std::uint8_t> WrapFileKey(const Key32& key, const FileKey& fileKey);

// False when body does not open under key (another key, or damage).
bool UnwrapFileKey(const Key32& key, const std::vector<std::uint8_t>& body, FileKey& fileKey);

} // namespace CryptMod::age

// HKDF-SHA-256 (RFC 5869) with a 32-byte output, the one length the age format uses:
// HKDF-Extract and one block of HKDF-Expand, both HMAC-SHA-256 from libsodium.
#pragma once

#include "cipher/age/KeyBytes.h"

#include <cstddef>
#include <string_view>

namespace CryptMod::age {

struct Bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

inline Bytes AsBytes(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

Key32 Hkdf(Bytes ikm, Bytes salt, std::string_view info);

// HMAC-SHA-256 of message under key, into out (32 bytes).
void HmacSha256(Bytes key, Bytes message, unsigned char* out);

} // namespace CryptMod::age

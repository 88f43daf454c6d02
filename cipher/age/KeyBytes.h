// Holders for key material that wipe it when they go away. Every buffer that holds a key, a passphrase copy or anything derived from
// them is one of these, so that no path out of a run leaves a secret in memory.
#pragma once

#include "cipher/core/Secret.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

template <std::size_t N> class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { sodium_memzero(bytes_.data(), bytes_.size()); }
    SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
    SecretBytes& operator=(const SecretBytes& other) {
        bytes_ = other.bytes_;
        return *this;
    }

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return N; }

private:
    std::array<unsigned char, N> bytes_{};
};

// Passphrase copies and identity files' text.
using CryptMod::SecretText;

// The 16-byte key every stanza wraps and everything else derives from.
using FileKey = SecretBytes<16>;
// A 32-byte symmetric key, X25519 scalar or shared secret.
using Key32 = SecretBytes<32>;

} // namespace CryptMod::age

// Holders for key material that wipe it when they go away, and libsodium's one-time
// start-up. Every buffer that holds a key, a passphrase copy or anything derived from
// them is one of these, so that no path out of a run leaves a secret in memory.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

// Starts libsodium once per process; safe to call from any thread, any number of times.
void EnsureSodium();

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

// A variable-length secret (a passphrase copy, an identity file's text).
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text) {}
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string& str() { return text_; }
    const std::string& str() const { return text_; }
    std::string_view view() const { return text_; }
    const unsigned char* bytes() const {
        return reinterpret_cast<const unsigned char*>(text_.data());
    }

private:
    // Wipes the whole allocation, not only the current contents.
    void Wipe() {
        text_.resize(text_.capacity());
        sodium_memzero(text_.data(), text_.size());
    }
    std::string text_;
};

// The 16-byte key every stanza wraps and everything else derives from.
using FileKey = SecretBytes<16>;
// A 32-byte symmetric key, X25519 scalar or shared secret.
using Key32 = SecretBytes<32>;

} // namespace CryptMod::age

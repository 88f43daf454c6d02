// ChaCha20-Poly1305 with a 12-byte nonce and a 16-byte tag, one payload chunk a call.
// It comes from OpenSSL's libcrypto: on the processors bench/age.sh has run on it seals
// and opens about three times as fast as libsodium, which keeps everything else of the
// format (scrypt, X25519, HKDF, randomness, wiping). The key is set once; each chunk
// only sets its nonce. One ChunkCipher belongs to one thread at a time.
#pragma once

#include "cipher/age/KeyBytes.h"

#include <array>
#include <cstddef>
#include <memory>

struct evp_cipher_ctx_st;

namespace CryptMod::age {

inline constexpr std::size_t ChunkNonceSize = 12;
inline constexpr std::size_t TagSize = 16;
using ChunkNonce = std::array<unsigned char, ChunkNonceSize>;

class ChunkCipher {
public:
    enum class Direction { Seal, Open };
    enum class Opened { Yes, Rejected, LibraryFailed };

    // A failure of the library here (no memory) shows in every Seal and Open.
    ChunkCipher(const Key32& key, Direction direction);

    // Seals size bytes of in into out: size bytes of ciphertext, then the tag. False when
    // the library failed.
    [[nodiscard]] bool Seal(const unsigned char* in, std::size_t size, const ChunkNonce& nonce,
                            unsigned char* out);
    // Opens sealedSize (at least TagSize) bytes of ciphertext and tag into out. Rejected
    // when they do not authenticate; out holds no byte of them then.
    [[nodiscard]] Opened Open(const unsigned char* in, std::size_t sealedSize,
                              const ChunkNonce& nonce, unsigned char* out);

private:
    // Frees the context, which wipes the key schedule in it.
    struct Free {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, Free> context_;
    Direction direction_;
    bool ready_ = false;
};

} // namespace CryptMod::age

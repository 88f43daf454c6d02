/*
 * Seals and opens a stanza's file key with ChaCha20-Poly1305 under a 32-byte key, with no
 * associated data and an all-zero nonce; unwrapping accepts only a body of exactly WrappedKeySize
 * bytes that authenticates and yields a whole file key.
 */
#include "Stanza.h"

namespace CryptMod::age {
namespace {

// Zero-initialised, so every stanza is sealed with the same nonce and only the key differs between
// them.
constexpr unsigned char ZeroNonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};

} // namespace

std::vector<std::uint8_t> WrapFileKey(const Key32& key, const FileKey& fileKey) {
    std::vector<std::uint8_t> body(WrappedKeySize);
    unsigned long long length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), &length, fileKey.data(), fileKey.size(),
                                              nullptr, 0, nullptr, ZeroNonce, key.data());
    return body;
}

bool UnwrapFileKey(const Key32& key, const std::vector<std::uint8_t>& body, FileKey& fileKey) {
    if (body.size() != WrappedKeySize) {
        return false;
    }
    unsigned long long length = 0;
    return crypto_aead_chacha20poly1305_ietf_decrypt(fileKey.data(), &length, nullptr, body.data(),
                                                     body.size(), nullptr, 0, ZeroNonce,
                                                     key.data()) == 0 &&
           length == fileKey.size();
}

} // namespace CryptMod::age

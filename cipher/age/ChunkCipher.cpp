/*
 * Wraps one OpenSSL ChaCha20-Poly1305 context. The constructor chooses the cipher, sets the nonce
 * length and then the key, recording in ready_ whether every step succeeded; Seal and Open only
 * set each chunk's nonce, run one update over the whole chunk and finish. The tag lies right after
 * the ciphertext, and Open wipes its output whenever it does not return Yes.
 */
#include "ChunkCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace CryptMod::age {

void ChunkCipher::Free::operator()(EVP_CIPHER_CTX* context) const {
    EVP_CIPHER_CTX_free(context);
}

ChunkCipher::ChunkCipher(const Key32& key, Direction direction)
    : context_(EVP_CIPHER_CTX_new()), direction_(direction) {
    static_assert(ChunkNonceSize <= INT_MAX && TagSize <= INT_MAX);
    const int encrypt = direction == Direction::Seal ? 1 : 0;
    // The && chain stops at the first failing step, so a null context reaches no library call. The
    // nonce length is set before the key, and the nonce itself comes with each chunk.
    ready_ = context_ &&
             EVP_CipherInit_ex(context_.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr,
                               encrypt) == 1 &&
             EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_SET_IVLEN,
                                 static_cast<int>(ChunkNonceSize), nullptr) == 1 &&
             EVP_CipherInit_ex(context_.get(), nullptr, nullptr, key.data(), nullptr, encrypt) == 1;
}

bool ChunkCipher::Seal(const unsigned char* in, std::size_t size, const ChunkNonce& nonce,
                       unsigned char* out) {
    // The library takes int lengths, hence the INT_MAX limit that makes the cast exact.
    if (!ready_ || direction_ != Direction::Seal || size > INT_MAX) {
        return false;
    }
    int written = 0;
    int finished = 0;
    // The stream cipher writes all size bytes in the update and none in the final step; the tag is
    // fetched after final into out + size, so out needs size + TagSize bytes.
    return EVP_EncryptInit_ex(context_.get(), nullptr, nullptr, nullptr, nonce.data()) == 1 &&
           EVP_EncryptUpdate(context_.get(), out, &written, in, static_cast<int>(size)) == 1 &&
           static_cast<std::size_t>(written) == size &&
           EVP_EncryptFinal_ex(context_.get(), out + written, &finished) == 1 && finished == 0 &&
           EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(TagSize),
                               out + size) == 1;
}

ChunkCipher::Opened ChunkCipher::Open(const unsigned char* in, std::size_t sealedSize,
                                      const ChunkNonce& nonce, unsigned char* out) {
    // Below TagSize no tag fits; the second test keeps the int cast of the ciphertext length
    // exact.
    if (!ready_ || direction_ != Direction::Open || sealedSize < TagSize ||
        sealedSize - TagSize > INT_MAX) {
        return Opened::LibraryFailed;
    }
    const std::size_t size = sealedSize - TagSize;
    // The library takes the tag to compare as writable memory; it only reads it.
    std::array<unsigned char, TagSize> tag;
    std::copy(in + size, in + sealedSize, tag.begin());
    int written = 0;
    if (EVP_DecryptInit_ex(context_.get(), nullptr, nullptr, nullptr, nonce.data()) != 1 ||
        EVP_DecryptUpdate(context_.get(), out, &written, in, static_cast<int>(size)) != 1 ||
        static_cast<std::size_t>(written) != size ||
        EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(TagSize),
                            tag.data()) != 1) {
        // The update may already have written bytes to out, so they are wiped on failure too.
        sodium_memzero(out, size);
        return Opened::LibraryFailed;
    }
    int finished = 0;
    // The final step compares the tags; the bytes are already in out, so a chunk that
    // does not authenticate is wiped there.
    if (EVP_DecryptFinal_ex(context_.get(), out + written, &finished) != 1 || finished != 0) {
        sodium_memzero(out, size);
        // Rejected, unlike LibraryFailed, means the chunk itself did not authenticate.
        return Opened::Rejected;
    }
    return Opened::Yes;
}

} // namespace CryptMod::age

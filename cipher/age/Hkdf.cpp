#include "Hkdf.h"

namespace CryptMod::age {

void HmacSha256(Bytes key, Bytes message, unsigned char* out) {
    // An empty key or message may come without a pointer; libsodium wants one.
    static const unsigned char nothing = 0;
    if (key.data == nullptr) {
        key.data = &nothing;
    }
    if (message.data == nullptr) {
        message.data = &nothing;
    }
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data, key.size);
    crypto_auth_hmacsha256_update(&state, message.data, message.size);
    crypto_auth_hmacsha256_final(&state, out);
    sodium_memzero(&state, sizeof state);
}

Key32 Hkdf(Bytes ikm, Bytes salt, std::string_view info) {
    // An empty salt stands for 32 zero bytes; HMAC pads its key with zeros, so both
    // give the same pseudo-random key.
    Key32 prk;
    HmacSha256(salt, ikm, prk.data());

    // T(1) = HMAC(PRK, info || 0x01) is the whole 32-byte output.
    Key32 okm;
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
    crypto_auth_hmacsha256_update(&state, AsBytes(info).data, info.size());
    const unsigned char counter = 1;
    crypto_auth_hmacsha256_update(&state, &counter, 1);
    crypto_auth_hmacsha256_final(&state, okm.data());
    sodium_memzero(&state, sizeof state);
    return okm;
}

} // namespace CryptMod::age

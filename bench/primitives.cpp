// Which library gives each primitive of the age format fastest on this machine: the
// ChaCha20-Poly1305 of a 64 KiB chunk (seal and open), the base64 of a block of armor
// lines (encode and decode), and the X25519 exchange every file to a recipient makes
// (a fresh ephemeral key and its shared secret with one recipient), libsodium against
// OpenSSL's libcrypto, one thread, the same bytes. Built and run by bench/primitives.sh.
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A chunk is 64 KiB of plaintext; sealing appends a 16-byte Poly1305 tag, so each sealed chunk
// needs Chunk + Tag bytes.
constexpr std::size_t Chunk = 64 * 1024;
constexpr std::size_t Tag = 16;
// Base64 turns 3 bytes into 4 characters: 48 bytes make one 64-character armor line, and 49152
// bytes make 65536 characters. Because 49152 is a multiple of 3, the text carries no '=' padding.
constexpr std::size_t BlockBytes = 1024 * 48; // 1024 armor lines
constexpr std::size_t BlockText = 1024 * 64;

// Ends the run with status 1 and no error detail beyond the step's name.
[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "primitives: %s failed\n", what);
    std::exit(1);
}

// Bytes per second of `work` done `times` times over `bytes` bytes.
double Rate(std::size_t bytes, int times, const std::function<void()>& work) {
    // Uses the steady clock so clock adjustments cannot skew a measurement. For example, 4096
    // seals of 65536 bytes (268435456 bytes) in 0.5 s give about 5.4e8 bytes a second, which main
    // prints as 0.54 GB/s.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        work();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(bytes) * times / took.count();
}

// Takes the vector by value, so sorting leaves the caller's copy alone; with the default 5 rounds
// it picks index 2, the middle.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// The shared secret of `own` with `peer` into out (32 bytes).
void Derive(EVP_PKEY* own, EVP_PKEY* peer, unsigned char* out) {
    // Derive builds a context from the private key `own`. `length` enters as the buffer size, and
    // any secret other than 32 bytes ends the run. Passing 0 to EVP_PKEY_derive_set_peer_ex skips
    // validating the peer key.
    const PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
    std::size_t length = 32;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(context.get(), peer, 0) != 1 ||
        EVP_PKEY_derive(context.get(), out, &length) != 1 || length != 32) {
        Die("EVP X25519 derive");
    }
}

// Keyed selects the cipher first, then sets a 12-byte nonce length, then installs the key with no
// nonce. Each later seal or open supplies only the nonce, so the key setup stays outside the timed
// work.
Context Keyed(const unsigned char* key, int encrypt) {
    Context context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr,
                          encrypt) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key, nullptr, encrypt) != 1) {
        Die("EVP key set-up");
    }
    return context;
}

} // namespace

int main(int argc, char** argv) {
    // The first argument, read with atoi, sets how many rounds each row is measured; it defaults
    // to 5.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (sodium_init() < 0) {
        Die("sodium_init");
    }
    // The key and plaintext are random, and one fixed nonce is used for every call, so both
    // libraries seal and open the very same bytes.
    unsigned char key[32];
    unsigned char nonce[12] = {};
    randombytes_buf(key, sizeof key);
    std::vector<unsigned char> plain(Chunk), sealed(Chunk + Tag), back(Chunk);
    randombytes_buf(plain.data(), plain.size());
    const Context sealer = Keyed(key, 1);
    const Context opener = Keyed(key, 0);
    const int chunks = 4096; // 256 MiB a measurement

    const auto sodiumSeal = [&] {
        crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plain.data(), Chunk,
                                                  nullptr, 0, nullptr, nonce, key);
    };
    // Opening checks the tag, so `sealed` must already hold a valid seal. The row's `before` step
    // fills it, and since both libraries get the same key, nonce and plaintext, a seal from either
    // one opens.
    const auto sodiumOpen = [&] {
        if (crypto_aead_chacha20poly1305_ietf_decrypt(back.data(), nullptr, nullptr, sealed.data(),
                                                      Chunk + Tag, nullptr, 0, nonce, key) != 0) {
            Die("libsodium open");
        }
    };
    // Re-initialising with only the nonce keeps the key set in Keyed. Final emits no further bytes
    // for this cipher, and the tag is copied just after the ciphertext.
    const auto opensslSeal = [&] {
        int n = 0, f = 0;
        if (EVP_EncryptInit_ex(sealer.get(), nullptr, nullptr, nullptr, nonce) != 1 ||
            EVP_EncryptUpdate(sealer.get(), sealed.data(), &n, plain.data(), Chunk) != 1 ||
            EVP_EncryptFinal_ex(sealer.get(), sealed.data() + n, &f) != 1 ||
            EVP_CIPHER_CTX_ctrl(sealer.get(), EVP_CTRL_AEAD_GET_TAG, Tag, sealed.data() + Chunk) !=
                1) {
            Die("libcrypto seal");
        }
    };
    // The expected tag has to be set before DecryptFinal, which is where the tag is checked.
    const auto opensslOpen = [&] {
        int n = 0, f = 0;
        if (EVP_DecryptInit_ex(opener.get(), nullptr, nullptr, nullptr, nonce) != 1 ||
            EVP_DecryptUpdate(opener.get(), back.data(), &n, sealed.data(), Chunk) != 1 ||
            EVP_CIPHER_CTX_ctrl(opener.get(), EVP_CTRL_AEAD_SET_TAG, Tag, sealed.data() + Chunk) !=
                1 ||
            EVP_DecryptFinal_ex(opener.get(), back.data() + n, &f) != 1) {
            Die("libcrypto open");
        }
    };

    std::vector<unsigned char> bytes(BlockBytes), decoded(BlockBytes);
    // One extra byte holds the terminating NUL that both encoders write after the 65536
    // characters.
    std::vector<char> text(BlockText + 1);
    randombytes_buf(bytes.data(), bytes.size());
    const int blocks = 4096; // 256 MiB of text a measurement
    const auto sodiumEncode = [&] {
        sodium_bin2base64(text.data(), text.size(), bytes.data(), BlockBytes,
                          sodium_base64_VARIANT_ORIGINAL);
    };
    const auto sodiumDecode = [&] {
        std::size_t length = 0;
        if (sodium_base642bin(decoded.data(), decoded.size(), text.data(), BlockText, nullptr,
                              &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            length != BlockBytes) {
            Die("libsodium base64");
        }
    };
    const auto opensslEncode = [&] {
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), BlockBytes);
    };
    // EVP_DecodeBlock returns the decoded length, counting padding; with no '=' in this text it
    // must be exactly 49152.
    const auto opensslDecode = [&] {
        if (EVP_DecodeBlock(decoded.data(), reinterpret_cast<unsigned char*>(text.data()),
                            BlockText) != static_cast<int>(BlockBytes)) {
            Die("libcrypto base64");
        }
    };

    // One exchange a file: a fresh ephemeral key, its public share and the shared secret
    // with the recipient, whose key is parsed once.
    unsigned char recipientSecret[32], recipient[32], ephemeral[32], share[32], shared[32];
    // The recipient's key pair is made once with libsodium, and its public half is parsed into an
    // OpenSSL key once, outside every timed loop.
    randombytes_buf(recipientSecret, sizeof recipientSecret);
    crypto_scalarmult_base(recipient, recipientSecret);
    const Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, recipient, 32));
    const PkeyContext keygen(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    if (!peer || !keygen || EVP_PKEY_keygen_init(keygen.get()) != 1) {
        Die("EVP X25519 set-up");
    }
    // Each libsodium exchange draws a random scalar, computes its public share and then the shared
    // secret; a nonzero result from crypto_scalarmult ends the run.
    const auto sodiumExchange = [&] {
        randombytes_buf(ephemeral, sizeof ephemeral);
        crypto_scalarmult_base(share, ephemeral);
        if (crypto_scalarmult(shared, ephemeral, recipient) != 0) {
            Die("libsodium X25519");
        }
    };
    // EVP_PKEY_keygen with one context for every key.
    const auto opensslExchange = [&] {
        EVP_PKEY* made = nullptr;
        if (EVP_PKEY_keygen(keygen.get(), &made) != 1) {
            Die("EVP X25519 keygen");
        }
        // The generated key is owned at once, so it is freed on every pass.
        const Pkey own(made);
        std::size_t length = sizeof share;
        if (EVP_PKEY_get_raw_public_key(own.get(), share, &length) != 1) {
            Die("EVP X25519 public key");
        }
        Derive(own.get(), peer.get(), shared);
    };
    // The ephemeral key from random bytes of our own, made a key by
    // EVP_PKEY_new_raw_private_key (which computes its public half).
    const auto opensslRawExchange = [&] {
        randombytes_buf(ephemeral, sizeof ephemeral);
        const Pkey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, ephemeral, 32));
        std::size_t length = sizeof share;
        if (!own || EVP_PKEY_get_raw_public_key(own.get(), share, &length) != 1) {
            Die("EVP X25519 raw key");
        }
        Derive(own.get(), peer.get(), shared);
    };
    // 2000 exchanges are timed per measurement for each library.
    const int exchanges = 2000;

    // Row holds the optional `before` step, which runs once ahead of a row's rounds to fill the
    // buffer the timed work reads.
    struct Row {
        const char* name;
        std::function<void()> sodium, openssl, before;
        std::size_t bytes;
        int times;
    };
    const Row rows[] = {
        {"ChaCha20-Poly1305 seal, 64 KiB chunks", sodiumSeal, opensslSeal, {}, Chunk, chunks},
        {"ChaCha20-Poly1305 open, 64 KiB chunks", sodiumOpen, opensslOpen, opensslSeal, Chunk,
         chunks},
        {"base64 encode, 48 KiB blocks (bytes)",
         sodiumEncode,
         opensslEncode,
         {},
         BlockBytes,
         blocks},
        {"base64 decode, 64 KiB blocks (text)", sodiumDecode, opensslDecode, opensslEncode,
         BlockText, blocks},
    };
    // Exchanges: a rate of thousands a second, each against libsodium.
    const struct {
        const char* name;
        std::function<void()> openssl;
    } exchangeRows[] = {
        {"X25519 keygen + shared secret (keygen)", opensslExchange},
        {"X25519 keygen + shared secret (raw key)", opensslRawExchange},
    };
    std::printf("one thread, %d alternating rounds, medians, GB/s\n", rounds);
    for (const Row& row : rows) {
        if (row.before) {
            row.before();
        }
        std::vector<double> sodium, openssl;
        // Within each round libsodium and libcrypto run back to back, so a change in machine speed
        // during the run affects both sides alike.
        for (int i = 0; i < rounds; ++i) {
            sodium.push_back(Rate(row.bytes, row.times, row.sodium) / 1e9);
            openssl.push_back(Rate(row.bytes, row.times, row.openssl) / 1e9);
        }
        // The ratio is libcrypto over libsodium: above 1 means libcrypto is faster.
        const double s = Median(sodium), o = Median(openssl);
        std::printf("  %-40s libsodium %6.2f  libcrypto %6.2f  libcrypto / libsodium %5.2f\n",
                    row.name, s, o, o / s);
    }
    std::printf("thousands of exchanges a second\n");
    // The libsodium exchange is measured afresh beside each libcrypto variant, so every ratio
    // compares runs from the same rounds.
    for (const auto& row : exchangeRows) {
        std::vector<double> sodium, openssl;
        for (int i = 0; i < rounds; ++i) {
            // With one "byte" per call, Rate gives exchanges a second. For example, 2000 exchanges
            // in 0.05 s give 40000 a second, printed as 40.0.
            sodium.push_back(Rate(1, exchanges, sodiumExchange) / 1e3);
            openssl.push_back(Rate(1, exchanges, row.openssl) / 1e3);
        }
        const double s = Median(sodium), o = Median(openssl);
        std::printf("  %-40s libsodium %6.1f  libcrypto %6.1f  libcrypto / libsodium %5.2f\n",
                    row.name, s, o, o / s);
    }
    return 0;
}

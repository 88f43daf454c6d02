#include "Payload.h"

#include "Hkdf.h"

#include <array>
#include <cstring>

namespace CryptMod::age {
namespace {

using ChunkNonce = std::array<unsigned char, crypto_aead_chacha20poly1305_ietf_NPUBBYTES>;

ChunkNonce NonceFor(std::uint64_t counter, bool last) {
    ChunkNonce nonce{};
    // Bytes 0..10 are the big-endian counter; its three high bytes stay zero.
    for (std::size_t i = 0; i < 8; ++i) {
        nonce[10 - i] = static_cast<unsigned char>(counter >> (8 * i));
    }
    nonce[11] = last ? 1 : 0;
    return nonce;
}

Failure Fail(Cause cause, std::uint64_t chunk) {
    return Failure{cause, {}, 0, chunk};
}

} // namespace

Key32 PayloadKey(const FileKey& fileKey, const unsigned char* nonce) {
    return Hkdf({fileKey.data(), fileKey.size()}, {nonce, NonceSize}, "payload");
}

void PayloadSealer::Seal(const unsigned char* chunk, std::size_t size, bool last,
                         unsigned char*& out) {
    const ChunkNonce nonce = NonceFor(counter_++, last);
    unsigned long long length = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out, &length, chunk, size, nullptr, 0, nullptr,
                                              nonce.data(), key_.data());
    out += length;
}

void PayloadSealer::SealMiddles(const unsigned char* data, std::size_t count, unsigned char*& out) {
    const std::uint64_t first = counter_;
    unsigned char* const base = out;
    worker_.ForEach(count, [&](std::size_t i) {
        const ChunkNonce nonce = NonceFor(first + i, false);
        crypto_aead_chacha20poly1305_ietf_encrypt(base + i * SealedChunkSize, nullptr,
                                                  data + i * ChunkSize, ChunkSize, nullptr, 0,
                                                  nullptr, nonce.data(), key_.data());
    });
    counter_ += count;
    out += count * SealedChunkSize;
}

void PayloadSealer::Feed(const unsigned char* data, std::size_t size, unsigned char*& out) {
    while (size > 0) {
        if (pendingSize_ == ChunkSize) {
            Seal(pending_.data(), ChunkSize, false, out);
            pendingSize_ = 0;
        }
        if (pendingSize_ == 0 && size > ChunkSize) {
            // Every whole chunk with more input after it is not the last.
            const std::size_t count = (size - 1) / ChunkSize;
            SealMiddles(data, count, out);
            data += count * ChunkSize;
            size -= count * ChunkSize;
        }
        const std::size_t take = std::min(size, ChunkSize - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, data, take);
        pendingSize_ += take;
        data += take;
        size -= take;
    }
}

void PayloadSealer::Finish(unsigned char*& out) {
    Seal(pending_.data(), pendingSize_, true, out);
    pendingSize_ = 0;
}

bool PayloadOpener::Open(const unsigned char* chunk, std::size_t size, bool last,
                         unsigned char*& out) {
    const ChunkNonce nonce = NonceFor(counter_, last);
    unsigned long long length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out, &length, nullptr, chunk, size, nullptr, 0,
                                                  nonce.data(), key_.data()) != 0) {
        return false;
    }
    ++counter_;
    out += length;
    return true;
}

Outcome PayloadOpener::OpenMiddle(const unsigned char* chunk, unsigned char*& out) {
    if (Open(chunk, SealedChunkSize, false, out)) {
        return std::nullopt;
    }
    // Tell a final chunk with data after it from a damaged one.
    unsigned char* scratch = out;
    if (Open(chunk, SealedChunkSize, true, scratch)) {
        return Fail(Cause::AgeTrailingData, counter_);
    }
    return Fail(Cause::AgeChunkDamaged, counter_ + 1);
}

Outcome PayloadOpener::OpenMiddles(const unsigned char* data, std::size_t count,
                                   unsigned char*& out) {
    const std::uint64_t first = counter_;
    unsigned char* const base = out;
    // Each side notes the first of its chunks that fails; the earliest one is named.
    std::size_t failedFirstHalf = count;
    std::size_t failedSecondHalf = count;
    worker_.ForEach(count, [&](std::size_t i) {
        std::size_t& failed = i < count / 2 ? failedFirstHalf : failedSecondHalf;
        if (failed != count) {
            return;
        }
        const ChunkNonce nonce = NonceFor(first + i, false);
        if (crypto_aead_chacha20poly1305_ietf_decrypt(base + i * ChunkSize, nullptr, nullptr,
                                                      data + i * SealedChunkSize, SealedChunkSize,
                                                      nullptr, 0, nonce.data(), key_.data()) != 0) {
            failed = i;
        }
    });
    const std::size_t failed = std::min(failedFirstHalf, failedSecondHalf);
    counter_ += failed;
    out += failed * ChunkSize;
    if (failed < count) {
        // Opens it again to tell a last chunk with data after it from a damaged one.
        return OpenMiddle(data + failed * SealedChunkSize, out);
    }
    return std::nullopt;
}

Outcome PayloadOpener::Feed(const unsigned char* data, std::size_t size, unsigned char*& out) {
    while (size > 0) {
        if (pendingSize_ == SealedChunkSize) {
            if (auto failure = OpenMiddle(pending_.data(), out)) {
                return failure;
            }
            pendingSize_ = 0;
        }
        if (pendingSize_ == 0 && size > SealedChunkSize) {
            const std::size_t count = (size - 1) / SealedChunkSize;
            if (auto failure = OpenMiddles(data, count, out)) {
                return failure;
            }
            data += count * SealedChunkSize;
            size -= count * SealedChunkSize;
        }
        const std::size_t take = std::min(size, SealedChunkSize - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, data, take);
        pendingSize_ += take;
        data += take;
        size -= take;
    }
    return std::nullopt;
}

Outcome PayloadOpener::Finish(unsigned char*& out) {
    const std::uint64_t number = counter_ + 1; // of the chunk held back, from 1
    if (pendingSize_ == 0) {
        return Failure{Cause::AgePayloadCut, {}};
    }
    if (pendingSize_ < TagSize) {
        return Fail(Cause::AgeChunkCut, number);
    }
    unsigned char* const start = out;
    if (Open(pending_.data(), pendingSize_, true, out)) {
        // Only an empty payload is written as one empty chunk.
        if (out == start && number > 1) {
            return Fail(Cause::AgeEmptyLastChunk, number);
        }
        return std::nullopt;
    }
    unsigned char* scratch = out;
    if (pendingSize_ == SealedChunkSize && Open(pending_.data(), pendingSize_, false, scratch)) {
        return Fail(Cause::AgeLastChunkMissing, number);
    }
    return Fail(Cause::AgeLastChunkDamaged, number);
}

} // namespace CryptMod::age

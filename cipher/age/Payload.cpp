#include "Payload.h"

#include "Hkdf.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace CryptMod::age {
namespace {

using Opened = ChunkCipher::Opened;

ChunkNonce NonceFor(std::uint64_t counter, bool last) {
    ChunkNonce nonce{};
    // Bytes 0..10 are the big-endian counter; its three high bytes stay zero.
    for (std::size_t i = 0; i < 8; ++i) {
        nonce[10 - i] = static_cast<unsigned char>(counter >> (8 * i));
    }
    nonce[11] = last ? 1 : 0;
    return nonce;
}

Failure Fail(Cause cause, std::uint64_t chunk = 0) {
    return Failure{cause, {}, 0, chunk};
}

std::array<ChunkCipher, ChunkWorker::Lanes> CiphersFor(const Key32& key,
                                                       ChunkCipher::Direction direction) {
    static_assert(ChunkWorker::Lanes == 2);
    return {ChunkCipher(key, direction), ChunkCipher(key, direction)};
}

} // namespace

Key32 PayloadKey(const FileKey& fileKey, const unsigned char* nonce) {
    return Hkdf({fileKey.data(), fileKey.size()}, {nonce, NonceSize}, "payload");
}

PayloadSealer::PayloadSealer(const Key32& key)
    : ciphers_(CiphersFor(key, ChunkCipher::Direction::Seal)) {}

Fault PayloadSealer::Seal(const unsigned char* chunk, std::size_t size, bool last,
                          unsigned char*& out) {
    if (!ciphers_[ChunkWorker::CallerLane].Seal(chunk, size, NonceFor(counter_, last), out)) {
        return Fail(Cause::AgeCipherFailed);
    }
    ++counter_;
    out += size + TagSize;
    return std::nullopt;
}

Fault PayloadSealer::SealMiddles(const unsigned char* data, std::size_t count,
                                 unsigned char*& out) {
    const std::uint64_t first = counter_;
    unsigned char* const base = out;
    std::array<bool, ChunkWorker::Lanes> failed{}; // each lane writes its own
    worker_.ForEach(count, [&](std::size_t lane, std::size_t i) {
        if (!failed[lane] &&
            !ciphers_[lane].Seal(data + i * ChunkSize, ChunkSize, NonceFor(first + i, false),
                                 base + i * SealedChunkSize)) {
            failed[lane] = true;
        }
    });
    if (failed[0] || failed[1]) {
        return Fail(Cause::AgeCipherFailed);
    }
    counter_ += count;
    out += count * SealedChunkSize;
    return std::nullopt;
}

Fault PayloadSealer::SealMiddleAt(std::size_t lane, std::uint64_t index, const unsigned char* chunk,
                                  unsigned char* out) {
    if (!ciphers_[lane].Seal(chunk, ChunkSize, NonceFor(index, false), out)) {
        return Fail(Cause::AgeCipherFailed);
    }
    return std::nullopt;
}

Fault PayloadSealer::Feed(const unsigned char* data, std::size_t size, unsigned char*& out) {
    while (size > 0) {
        if (pendingSize_ == ChunkSize) {
            if (auto failure = Seal(pending_.data(), ChunkSize, false, out)) {
                return failure;
            }
            pendingSize_ = 0;
        }
        if (pendingSize_ == 0 && size > ChunkSize) {
            // Every whole chunk with more input after it is not the last.
            const std::size_t count = (size - 1) / ChunkSize;
            if (auto failure = SealMiddles(data, count, out)) {
                return failure;
            }
            data += count * ChunkSize;
            size -= count * ChunkSize;
        }
        const std::size_t take = std::min(size, ChunkSize - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, data, take);
        pendingSize_ += take;
        data += take;
        size -= take;
    }
    return std::nullopt;
}

Fault PayloadSealer::Finish(unsigned char*& out) {
    auto failure = Seal(pending_.data(), pendingSize_, true, out);
    pendingSize_ = 0;
    return failure;
}

PayloadOpener::PayloadOpener(const Key32& key)
    : ciphers_(CiphersFor(key, ChunkCipher::Direction::Open)) {}

Opened PayloadOpener::Open(const unsigned char* chunk, std::size_t size, bool last,
                           unsigned char*& out) {
    const Opened opened =
        ciphers_[ChunkWorker::CallerLane].Open(chunk, size, NonceFor(counter_, last), out);
    if (opened == Opened::Yes) {
        ++counter_;
        out += size - TagSize;
    }
    return opened;
}

Fault PayloadOpener::OpenMiddle(const unsigned char* chunk, unsigned char*& out) {
    switch (Open(chunk, SealedChunkSize, false, out)) {
    case Opened::Yes:
        return std::nullopt;
    case Opened::LibraryFailed:
        return Fail(Cause::AgeCipherFailed);
    case Opened::Rejected:
        break;
    }
    // Tell a final chunk with data after it from a damaged one.
    unsigned char* scratch = out;
    switch (Open(chunk, SealedChunkSize, true, scratch)) {
    case Opened::Yes:
        return Fail(Cause::AgeTrailingData, counter_);
    case Opened::LibraryFailed:
        return Fail(Cause::AgeCipherFailed);
    case Opened::Rejected:
        break;
    }
    return Fail(Cause::AgeChunkDamaged, counter_ + 1);
}

Fault PayloadOpener::OpenMiddles(const unsigned char* data, std::size_t count,
                                 unsigned char*& out) {
    const std::uint64_t first = counter_;
    unsigned char* const base = out;
    // Each lane notes the first of its chunks that fails; the earliest one is named.
    // The lanes take the chunks in two runs, the helper's first.
    std::array<std::size_t, ChunkWorker::Lanes> failed{count, count};
    worker_.ForEach(count, [&](std::size_t lane, std::size_t i) {
        if (failed[lane] != count) {
            return;
        }
        if (ciphers_[lane].Open(data + i * SealedChunkSize, SealedChunkSize,
                                NonceFor(first + i, false), base + i * ChunkSize) != Opened::Yes) {
            failed[lane] = i;
        }
    });
    const std::size_t earliest = std::min(failed[0], failed[1]);
    counter_ += earliest;
    out += earliest * ChunkSize;
    if (earliest < count) {
        // Opens it again to tell a last chunk with data after it from a damaged one (or
        // the library's own failure).
        return OpenMiddle(data + earliest * SealedChunkSize, out);
    }
    return std::nullopt;
}
Fault PayloadOpener::OpenMiddleAt(std::size_t lane, std::uint64_t index, const unsigned char* chunk,
                                  unsigned char* out) {
    switch (ciphers_[lane].Open(chunk, SealedChunkSize, NonceFor(index, false), out)) {
    case Opened::Yes:
        return std::nullopt;
    case Opened::LibraryFailed:
        return Fail(Cause::AgeCipherFailed);
    case Opened::Rejected:
        break;
    }
    // Tell a final chunk with data after it from a damaged one.
    switch (ciphers_[lane].Open(chunk, SealedChunkSize, NonceFor(index, true), out)) {
    case Opened::Yes:
        sodium_memzero(out, ChunkSize);
        return Fail(Cause::AgeTrailingData, index);
    case Opened::LibraryFailed:
        return Fail(Cause::AgeCipherFailed);
    case Opened::Rejected:
        break;
    }
    return Fail(Cause::AgeChunkDamaged, index + 1);
}

Fault PayloadOpener::Feed(const unsigned char* data, std::size_t size, unsigned char*& out) {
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

Fault PayloadOpener::Finish(unsigned char*& out) {
    const std::uint64_t number = counter_ + 1; // of the chunk held back, from 1
    if (pendingSize_ == 0) {
        return Failure{Cause::AgePayloadCut, {}};
    }
    if (pendingSize_ < TagSize) {
        return Fail(Cause::AgeChunkCut, number);
    }
    unsigned char* const start = out;
    switch (Open(pending_.data(), pendingSize_, true, out)) {
    case Opened::Yes:
        // Only an empty payload is written as one empty chunk.
        if (out == start && number > 1) {
            return Fail(Cause::AgeEmptyLastChunk, number);
        }
        return std::nullopt;
    case Opened::LibraryFailed:
        return Fail(Cause::AgeCipherFailed);
    case Opened::Rejected:
        break;
    }
    if (pendingSize_ == SealedChunkSize) {
        unsigned char* scratch = out;
        switch (Open(pending_.data(), pendingSize_, false, scratch)) {
        case Opened::Yes:
            return Fail(Cause::AgeLastChunkMissing, number);
        case Opened::LibraryFailed:
            return Fail(Cause::AgeCipherFailed);
        case Opened::Rejected:
            break;
        }
    }
    return Fail(Cause::AgeLastChunkDamaged, number);
}

} // namespace CryptMod::age

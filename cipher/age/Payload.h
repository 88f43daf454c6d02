// The payload of an age file: STREAM over ChaCha20-Poly1305 with 64 KiB chunks, the
// nonce an 11-byte big-endian chunk counter and a last-chunk flag byte. Both sides
// take input of any split and work chunk by chunk straight between the caller's
// buffers; only a chunk that straddles two inputs is copied.
#pragma once

#include "ChunkCipher.h"
#include "ChunkWorker.h"
#include "cipher/age/KeyBytes.h"
#include "cipher/core/Failure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace CryptMod::age {

inline constexpr std::size_t NonceSize = 16; // the payload nonce after the header
inline constexpr std::size_t ChunkSize = 64 * 1024;
inline constexpr std::size_t SealedChunkSize = ChunkSize + TagSize;

// The payload key from the file key and the payload nonce.
Key32 PayloadKey(const FileKey& fileKey, const unsigned char* nonce);

// A buffer of one chunk, wiped when it goes away.
class ChunkBuffer {
public:
    ChunkBuffer() : bytes_(std::make_unique<unsigned char[]>(SealedChunkSize)) {}
    ~ChunkBuffer() { sodium_memzero(bytes_.get(), SealedChunkSize); }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    unsigned char* data() { return bytes_.get(); }

private:
    std::unique_ptr<unsigned char[]> bytes_;
};

// Both sides key a cipher for each lane of their ChunkWorker and keep no other copy of
// the payload key.
class PayloadSealer {
public:
    explicit PayloadSealer(const Key32& key);

    // Room for the output of `size` bytes of input.
    static constexpr std::size_t OutputCapacity(std::size_t size) {
        return size + (size / ChunkSize + 2) * TagSize;
    }

    // Seals the chunks that are known not to be the last; a full chunk waits for one
    // more byte, since the last chunk may be full. Fails only when the cipher library
    // does.
    Fault Feed(const unsigned char* data, std::size_t size, unsigned char*& out);
    // Seals what is left as the last chunk (empty only for an empty payload).
    Fault Finish(unsigned char*& out);

    // Seals chunk number `index`, which is not the last, into out with the cipher of
    // `lane` (of ChunkWorker): for a run that seals whole chunks in places of their own,
    // one lane a thread. Fails only when the cipher library does.
    Fault SealMiddleAt(std::size_t lane, std::uint64_t index, const unsigned char* chunk,
                       unsigned char* out);
    // Before the first Feed: the first `count` chunks were sealed with SealMiddleAt().
    void SealedBefore(std::uint64_t count) { counter_ = count; }

private:
    Fault Seal(const unsigned char* chunk, std::size_t size, bool last, unsigned char*& out);
    // Seals `count` whole chunks that are not the last, side by side.
    Fault SealMiddles(const unsigned char* data, std::size_t count, unsigned char*& out);

    ChunkWorker worker_;
    std::array<ChunkCipher, ChunkWorker::Lanes> ciphers_;
    std::uint64_t counter_ = 0;
    ChunkBuffer pending_;
    std::size_t pendingSize_ = 0;
};

class PayloadOpener {
public:
    explicit PayloadOpener(const Key32& key);

    static constexpr std::size_t OutputCapacity(std::size_t size) { return size + ChunkSize; }

    // Opens the chunks known not to be the last. A chunk that opens only as the last
    // one while more data follows, or opens neither way, fails the run.
    Fault Feed(const unsigned char* data, std::size_t size, unsigned char*& out);
    // Opens the chunk held back as the last one.
    Fault Finish(unsigned char*& out);

    // Opens chunk number `index`, which is not the last, into out with the cipher of
    // `lane` (of ChunkWorker): for a run that opens whole chunks in places of their own.
    // Fails as Feed does for that chunk.
    Fault OpenMiddleAt(std::size_t lane, std::uint64_t index, const unsigned char* chunk,
                       unsigned char* out);
    // Before the next Feed: the first `count` chunks were opened with OpenMiddleAt().
    void OpenedBefore(std::uint64_t count) { counter_ = count; }

private:
    // Opens the next chunk on the calling thread; on success counts it and moves out.
    ChunkCipher::Opened Open(const unsigned char* chunk, std::size_t size, bool last,
                             unsigned char*& out);
    Fault OpenMiddle(const unsigned char* chunk, unsigned char*& out);
    // Opens `count` whole chunks that are not the last, side by side.
    Fault OpenMiddles(const unsigned char* data, std::size_t count, unsigned char*& out);

    ChunkWorker worker_;
    std::array<ChunkCipher, ChunkWorker::Lanes> ciphers_;
    std::uint64_t counter_ = 0; // chunks opened so far
    ChunkBuffer pending_;
    std::size_t pendingSize_ = 0;
};

} // namespace CryptMod::age

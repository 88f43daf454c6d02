// Whole age files fed block by block, the shape the file runs drive: Feed() takes
// input of any split and writes what is ready, Finish() writes the rest. The encoder
// writes the header, the payload nonce and the sealed chunks, armored on request; the
// decoder reads the armor if any, the header (MAC checked before the first payload
// byte is released), the nonce and the chunks.
#pragma once

#include "cipher/core/Formats.h"

#include "Armor.h"
#include "Header.h"
#include "IdentitySet.h"
#include "PassphraseHeader.h"
#include "Payload.h"
#include "Recipients.h"
#include "cipher/age/KeyBytes.h"
#include "cipher/core/Failure.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

struct EncryptSettings {
    bool armor = false;
    std::vector<std::string> recipients; // "age1..." or SSH keys; empty: the passphrase
    int workFactor = DefaultWorkFactor;
    // Asked while the run waits for a passphrase's scrypt; may be empty.
    std::function<bool()> stopRequested;
};

class AgeEncoder {
public:
    // Whether the settings and passphrase can make a file (cheap; Create checks again).
    static Fault Check(const EncryptSettings& settings, std::string_view passphrase);
    // Checks the settings, makes the file key and wraps it; a passphrase's scrypt
    // starts on a thread of its own.
    static Fault Create(const EncryptSettings& settings, std::string_view passphrase,
                        std::unique_ptr<AgeEncoder>& encoder);

    // Room for the output of a Feed of up to `block` bytes, or of Finish.
    std::size_t OutputCapacity(std::size_t block) const;
    Fault Feed(const unsigned char* data, std::size_t size, char*& out);
    Fault Finish(char*& out);

    // Before the first Feed, for output that can be written at its start later: lets
    // the payload go first while scrypt still runs. Returns the room the caller leaves
    // for the header (and nonce) and fills with TakeHeader(); 0 when the header goes
    // first as usual (it is ready, or armored output needs it first).
    std::size_t PostponeHeader();
    // After Finish, when postponed: waits for scrypt and gives the header and nonce.
    Fault TakeHeader(std::string& prefix);

    // Once the header is postponed, binary output puts every chunk of the payload in a
    // place of its own: a run may seal all whole chunks but the last one elsewhere,
    // `Lanes` threads side by side, and feed only the rest.
    static constexpr std::size_t BulkUnit = ChunkSize;
    static constexpr std::size_t BulkCodedUnit = SealedChunkSize;
    static constexpr std::size_t BulkLanes = ChunkWorker::Lanes;
    // How many of the first chunks of a payload of `total` bytes may go that way. None
    // while scrypt runs beside the run: two threads sealing blocks and scrypt's third
    // took longer together than the usual loop beside scrypt (measured with
    // bench/age.sh).
    std::uint64_t BulkUnits(std::uint64_t total) const {
        return postponed_ && !pending_ && !armor_ && total > 0 ? (total - 1) / ChunkSize : 0;
    }
    Fault CodeUnit(std::size_t lane, std::uint64_t index, const unsigned char* in,
                   unsigned char* out) {
        return sealer_.SealMiddleAt(lane, index, in, out);
    }
    // Before the first Feed: the first `count` chunks went that way.
    void SkipUnits(std::uint64_t count) { sealer_.SealedBefore(count); }

    AgeEncoder(std::string prefix, std::unique_ptr<PassphraseHeader> pending,
               const Key32& payloadKey, bool armor);

private:
    void Emit(const unsigned char* data, std::size_t size, char*& out);

    std::string prefix_;                        // the header and the payload nonce, written first
    std::unique_ptr<PassphraseHeader> pending_; // the prefix while scrypt runs
    bool started_ = false;                      // the prefix is written, or left to the caller
    bool postponed_ = false;                    // left to the caller
    PayloadSealer sealer_;
    std::optional<ArmorWriter> armor_;
    std::unique_ptr<unsigned char[]> scratch_;
};

// Reads the file from its start: `read` fills up to `size` bytes of `buffer` and gives
// how many it read, 0 at the end.
using ReadFunction = std::function<std::size_t(unsigned char* buffer, std::size_t size)>;

// Whether the age file opens with a passphrase (its header has a scrypt stanza) or only
// with keys, from its whole header, as large as the reader takes; nullopt when the file
// holds no complete, well-formed header.
std::optional<bool> OpensWithPassphrase(const ReadFunction& read, bool armored);

// What opens the file key: a passphrase, or identities.
struct DecryptKeys {
    IdentitySet identities;
    std::string_view passphrase; // used when there are no identities; not copied
    int maxWorkFactor = MaxWorkFactor;
    // Asked while the run waits for a passphrase's scrypt; may be empty.
    std::function<bool()> stopRequested;
};

class AgeDecoder {
public:
    AgeDecoder(bool armored, DecryptKeys keys);

    std::size_t OutputCapacity(std::size_t block) const;
    Fault Feed(const unsigned char* data, std::size_t size, char*& out);
    Fault Finish(char*& out);

    // Binary input puts every chunk of the payload in a place of its own once the header
    // and nonce are taken: a run may open all whole chunks but the last one elsewhere,
    // `Lanes` threads side by side (see BulkCodec), and feed only the rest.
    static constexpr std::size_t BulkUnit = SealedChunkSize;
    static constexpr std::size_t BulkCodedUnit = ChunkSize;
    static constexpr std::size_t BulkLanes = ChunkWorker::Lanes;
    // Takes the header and nonce from the file's first bytes, not a byte of payload.
    Fault FeedPrefix(const unsigned char* data, std::size_t size, std::size_t& used);
    std::uint64_t BulkUnits(std::uint64_t payload) const {
        return opener_ && !armor_ && payload > 0 ? (payload - 1) / SealedChunkSize : 0;
    }
    Fault CodeUnit(std::size_t lane, std::uint64_t index, const unsigned char* in,
                   unsigned char* out) {
        return opener_->OpenMiddleAt(lane, index, in, out);
    }
    void SkipUnits(std::uint64_t count) { opener_->OpenedBefore(count); }

private:
    // Takes header and nonce from the start of data; `used` is how much of it they took.
    Fault TakePrefix(const unsigned char* data, std::size_t size, std::size_t& used);
    Fault FeedBinary(const unsigned char* data, std::size_t size, unsigned char*& out);
    Fault Unlock();

    DecryptKeys keys_;
    std::optional<ArmorReader> armor_;
    std::unique_ptr<unsigned char[]> scratch_;
    HeaderReader header_;
    std::array<unsigned char, NonceSize> nonce_{};
    std::size_t nonceSize_ = 0;
    FileKey fileKey_;
    std::optional<PayloadOpener> opener_;
};

} // namespace CryptMod::age

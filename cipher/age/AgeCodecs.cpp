/*
 * Encodes and decodes the age format block by block, optionally through ASCII armor. The encoder
 * draws a random file key and nonce, builds the header from recipient stanzas at once or later
 * from a pending passphrase header, writes it before the first payload, and seals the payload. The
 * decoder gathers the header, unwraps the file key with identities or a passphrase, checks the
 * header MAC, reads the nonce and then opens the payload. Armored runs pass slices through a
 * scratch buffer in both directions.
 */
#include "AgeCodecs.h"

#include "cipher/core/DetachableWork.h"
#include "cipher/run/FormatCodec.h"

#include "AgeKeys.h"
#include "RecipientsFile.h"
#include "Sodium.h"

#include <algorithm>
#include <cstring>

namespace CryptMod::age {

static_assert(PostponedHeader<AgeEncoder> && BulkCodec<AgeEncoder> && BulkPrefix<AgeDecoder>);
namespace {

// Armored runs go through a scratch buffer in slices of this many input bytes.
constexpr std::size_t Slice = 256 * 1024;
// Room for the binary bytes of a slice: its own and those of a line or chunk begun
// before it.
constexpr std::size_t ScratchSize = PayloadSealer::OutputCapacity(Slice) + 1024;

// Failures here carry no path; position is a 1-based recipient number or a count of nonce bytes
// where one is given.
Failure Fail(Cause cause, std::uint64_t position = 0) {
    return Failure{cause, {}, 0, position};
}

Fault MakeStanzas(const EncryptSettings& settings, const FileKey& fileKey,
                  std::vector<Stanza>& stanzas) {
    for (std::size_t i = 0; i < settings.recipients.size(); ++i) {
        auto stanza = WrapForRecipient(fileKey, settings.recipients[i]);
        // A recipient that WrapForRecipient refuses is reported as low order, and any other entry
        // as a cipher failure, numbered from 1.
        if (!stanza) {
            return Fail(IsRecipient(settings.recipients[i]) ? Cause::RecipientLowOrder
                                                            : Cause::AgeCipherFailed,
                        i + 1);
        }
        stanzas.push_back(std::move(*stanza));
    }
    return std::nullopt;
}

} // namespace

Fault AgeEncoder::Check(const EncryptSettings& settings, std::string_view passphrase) {
    // The passphrase and work factor are checked only when there are no recipients; with any
    // recipient they are not looked at.
    if (settings.recipients.empty()) {
        if (passphrase.empty()) {
            return Fail(Cause::EmptyPassword);
        }
        if (settings.workFactor < MinWorkFactor || settings.workFactor > MaxWorkFactor) {
            return Fail(Cause::AgeWorkFactorRange);
        }
    }
    for (std::size_t i = 0; i < settings.recipients.size(); ++i) {
        if (auto problem = RecipientProblem(settings.recipients[i])) {
            // A text that is no key of any kind is named as such.
            if (problem->cause == Cause::RecipientNotKey ||
                problem->cause == Cause::RecipientSecretKey) {
                problem->cause = Cause::AgeRecipient;
            }
            // Numbered from 1, so the second recipient is reported as 2.
            problem->position = i + 1;
            return problem;
        }
    }
    return std::nullopt;
}

Fault AgeEncoder::Create(const EncryptSettings& settings, std::string_view passphrase,
                         std::unique_ptr<AgeEncoder>& encoder) {
    EnsureSodium();
    if (auto failure = Check(settings, passphrase)) {
        return failure;
    }
    FileKey fileKey;
    randombytes_buf(fileKey.data(), fileKey.size());
    unsigned char nonce[NonceSize];
    randombytes_buf(nonce, sizeof nonce);
    const std::string nonceText(reinterpret_cast<const char*>(nonce), sizeof nonce);
    std::string prefix;
    std::unique_ptr<PassphraseHeader> pending;
    // A recipients header is complete now and the nonce is appended to it; a passphrase header is
    // left pending with the nonce, so that its scrypt work runs only when the header is taken.
    if (settings.recipients.empty()) {
        pending = std::make_unique<PassphraseHeader>(fileKey, passphrase, settings.workFactor,
                                                     nonceText, settings.stopRequested);
    } else {
        std::vector<Stanza> stanzas;
        if (auto failure = MakeStanzas(settings, fileKey, stanzas)) {
            return failure;
        }
        prefix = WriteHeader(stanzas, fileKey) + nonceText;
    }
    encoder = std::make_unique<AgeEncoder>(std::move(prefix), std::move(pending),
                                           PayloadKey(fileKey, nonce), settings.armor);
    return std::nullopt;
}

AgeEncoder::AgeEncoder(std::string prefix, std::unique_ptr<PassphraseHeader> pending,
                       const Key32& payloadKey, bool armor)
    : prefix_(std::move(prefix)), pending_(std::move(pending)), sealer_(payloadKey) {
    // Only armored output needs scratch_, where each slice is sealed before it is armored.
    if (armor) {
        armor_.emplace();
        scratch_ = std::make_unique<unsigned char[]>(ScratchSize);
    }
}

std::size_t AgeEncoder::PostponeHeader() {
    // Only binary output that has not yet started can leave its header for later. Setting started_
    // keeps Feed from writing the header, and the returned size lets room be left for it; 0 means
    // the header stays inline.
    if (armor_ || started_) {
        return 0;
    }
    started_ = true;
    postponed_ = true;
    return pending_ ? pending_->Size() : prefix_.size();
}

Fault AgeEncoder::TakeHeader(std::string& prefix) {
    // A pending passphrase header is finished into prefix_ once; later calls return the stored
    // prefix.
    if (pending_) {
        if (auto failure = pending_->Take(prefix_)) {
            return failure;
        }
        // Frees scrypt's memory and the passphrase copy.
        pending_.reset();
    }
    prefix = prefix_;
    return std::nullopt;
}

std::size_t AgeEncoder::OutputCapacity(std::size_t block) const {
    const std::size_t prefix = pending_ ? pending_->Size() : prefix_.size();
    // block is raised to ChunkSize so that even a small block has room for a whole chunk. The
    // header's size is counted as well, and armor enlarges the binary total.
    const std::size_t binary = prefix + PayloadSealer::OutputCapacity(std::max(block, ChunkSize));
    return armor_ ? ArmorWriter::OutputCapacity(binary) : binary;
}

void AgeEncoder::Emit(const unsigned char* data, std::size_t size, char*& out) {
    if (armor_) {
        armor_->Feed(data, size, out);
    } else {
        std::memcpy(out, data, size);
        out += size;
    }
}

Fault AgeEncoder::Feed(const unsigned char* data, std::size_t size, char*& out) {
    // The first call, including the one Finish makes, writes the header ahead of the payload
    // unless the header was postponed.
    if (!started_) {
        started_ = true;
        std::string prefix;
        if (auto failure = TakeHeader(prefix)) {
            return failure;
        }
        Emit(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size(), out);
    }
    if (!armor_) {
        auto* binary = reinterpret_cast<unsigned char*>(out);
        auto failure = sealer_.Feed(data, size, binary);
        out = reinterpret_cast<char*>(binary);
        return failure;
    }
    // Each slice is sealed into scratch_, which holds one slice plus bytes carried over from
    // before, and then armored into out.
    while (size > 0) {
        const std::size_t take = std::min(size, Slice);
        unsigned char* binary = scratch_.get();
        if (auto failure = sealer_.Feed(data, take, binary)) {
            return failure;
        }
        armor_->Feed(scratch_.get(), static_cast<std::size_t>(binary - scratch_.get()), out);
        data += take;
        size -= take;
    }
    return std::nullopt;
}

Fault AgeEncoder::Finish(char*& out) {
    // Feeding nothing writes the header even for empty input before the last chunk is sealed.
    if (auto failure = Feed(nullptr, 0, out)) {
        return failure;
    }
    if (!armor_) {
        auto* binary = reinterpret_cast<unsigned char*>(out);
        auto failure = sealer_.Finish(binary);
        out = reinterpret_cast<char*>(binary);
        return failure;
    }
    unsigned char* binary = scratch_.get();
    if (auto failure = sealer_.Finish(binary)) {
        return failure;
    }
    // The final sealed bytes pass through the armor before it writes its ending.
    armor_->Feed(scratch_.get(), static_cast<std::size_t>(binary - scratch_.get()), out);
    armor_->Finish(out);
    return std::nullopt;
}

// Reads 64 KiB blocks until the header is complete. End of input, or any armor or header error,
// gives no answer rather than false.
std::optional<bool> OpensWithPassphrase(const ReadFunction& read, bool armored) {
    constexpr std::size_t Block = 64 * 1024;
    const auto text = std::make_unique_for_overwrite<unsigned char[]>(Block);
    const auto binary = std::make_unique_for_overwrite<unsigned char[]>(armored ? Block : 0);
    std::optional<ArmorReader> armor;
    if (armored) {
        armor.emplace();
    }
    HeaderReader reader;
    while (!reader.Complete()) {
        const std::size_t got = read(text.get(), Block);
        if (got == 0) {
            return std::nullopt;
        }
        const unsigned char* data = text.get();
        std::size_t size = got;
        if (armor) {
            unsigned char* out = binary.get();
            if (armor->Feed(data, size, out)) {
                return std::nullopt;
            }
            data = binary.get();
            size = static_cast<std::size_t>(out - binary.get());
        }
        std::size_t used = 0;
        if (reader.Feed(data, size, used)) {
            return std::nullopt;
        }
    }
    ParsedHeader header;
    if (reader.Parse(header)) {
        return std::nullopt;
    }
    // True when any stanza is a passphrase stanza.
    return std::any_of(header.stanzas.begin(), header.stanzas.end(), IsPassphraseStanza);
}

namespace {

// The passphrase's scrypt on a thread of its own, so that a stop asked meanwhile ends
// the run at once rather than when scrypt is done.
Fault UnwrapBesideTheRun(const std::vector<Stanza>& stanzas, std::string_view passphrase,
                         int maxWorkFactor, const std::function<bool()>& stopRequested,
                         FileKey& fileKey) {
    // Shared with the thread, which a stopped run leaves to finish alone.
    struct Job {
        std::vector<Stanza> stanzas;
        SecretText passphrase;
        int maxWorkFactor = 0;
        Fault fault;
        FileKey fileKey;
    };
    // The job is shared so that a thread outliving a stopped run still owns its stanzas,
    // passphrase and key.
    const auto job = std::make_shared<Job>();
    job->stanzas = stanzas;
    job->passphrase = SecretText(passphrase);
    job->maxWorkFactor = maxWorkFactor;
    const auto unwrap = [job] {
        job->fault = UnwrapWithPassphrase(job->stanzas, job->passphrase.view(), job->maxWorkFactor,
                                          job->fileKey);
        job->passphrase = SecretText(); // wipes the copy at once
    };
    DetachableWork work(unwrap);
    // A stop returns at once and leaves the thread to finish on its own copies.
    if (!work.Wait(stopRequested)) {
        return Failure{Cause::Stopped, {}};
    }
    // The key is copied out and the shared copy is wiped, since the job may outlive this call.
    fileKey = job->fileKey;
    sodium_memzero(job->fileKey.data(), job->fileKey.size());
    return job->fault;
}

} // namespace

AgeDecoder::AgeDecoder(bool armored, DecryptKeys keys) : keys_(std::move(keys)) {
    EnsureSodium();
    // Only armored input gets scratch_, for the binary bytes that the armor decodes from each
    // slice.
    if (armored) {
        armor_.emplace();
        scratch_ = std::make_unique<unsigned char[]>(ScratchSize);
    }
}

std::size_t AgeDecoder::OutputCapacity(std::size_t block) const {
    return PayloadOpener::OutputCapacity(block);
}

Fault AgeDecoder::Unlock() {
    ParsedHeader header;
    if (auto failure = header_.Parse(header)) {
        return failure;
    }
    if (auto failure = CheckScryptAlone(header.stanzas)) {
        return failure;
    }
    // With no identities, the passphrase is tried on its own thread so that a stop ends the wait;
    // otherwise the identities unwrap the key.
    const Fault unwrapped =
        keys_.identities.empty()
            ? UnwrapBesideTheRun(header.stanzas, keys_.passphrase, keys_.maxWorkFactor,
                                 keys_.stopRequested, fileKey_)
            : UnwrapWithIdentities(header.stanzas, keys_.identities, fileKey_);
    // The identities' secrets are needed no longer: their holders wipe them.
    keys_.identities.Clear();
    if (unwrapped) {
        return unwrapped;
    }
    // The MAC is checked with the unwrapped key, so a changed header fails even when a stanza
    // opened.
    if (!header_.MacMatches(header, fileKey_)) {
        return Fail(Cause::AgeHeaderMac);
    }
    return std::nullopt;
}

Fault AgeDecoder::TakePrefix(const unsigned char* data, std::size_t size, std::size_t& used) {
    // Takes header bytes and then nonce bytes, possibly across many calls; used tells how much of
    // data they took, so the caller treats the rest as payload. Unlock runs on the call that
    // completes the header.
    used = 0;
    if (!header_.Complete()) {
        if (auto failure = header_.Feed(data, size, used)) {
            return failure;
        }
        if (!header_.Complete()) {
            return std::nullopt;
        }
        if (auto failure = Unlock()) {
            return failure;
        }
    }
    if (!opener_) {
        // take is the smaller of what is left in data and what the nonce still lacks, so a nonce
        // split over blocks is gathered piece by piece.
        const std::size_t take = std::min(size - used, NonceSize - nonceSize_);
        std::memcpy(nonce_.data() + nonceSize_, data + used, take);
        nonceSize_ += take;
        used += take;
        if (nonceSize_ < NonceSize) {
            return std::nullopt;
        }
        opener_.emplace(PayloadKey(fileKey_, nonce_.data()));
        sodium_memzero(fileKey_.data(), fileKey_.size());
    }
    return std::nullopt;
}

Fault AgeDecoder::FeedPrefix(const unsigned char* data, std::size_t size, std::size_t& used) {
    used = 0;
    // Binary input takes its header and nonce here; armored input takes none here, because its
    // header appears only after armor decoding in Feed.
    return armor_ ? Fault() : TakePrefix(data, size, used);
}

Fault AgeDecoder::FeedBinary(const unsigned char* data, std::size_t size, unsigned char*& out) {
    // Until the opener exists, bytes go to TakePrefix, and whatever it leaves is payload in the
    // same call.
    if (!opener_) {
        std::size_t used = 0;
        if (auto failure = TakePrefix(data, size, used)) {
            return failure;
        }
        data += used;
        size -= used;
        if (!opener_) {
            return std::nullopt;
        }
    }
    return opener_->Feed(data, size, out);
}

Fault AgeDecoder::Feed(const unsigned char* data, std::size_t size, char*& out) {
    auto* binary = reinterpret_cast<unsigned char*>(out);
    if (!armor_) {
        auto failure = FeedBinary(data, size, binary);
        out = reinterpret_cast<char*>(binary);
        return failure;
    }
    // Armored text is decoded a slice at a time into scratch_, and the decoded bytes follow the
    // same header, nonce and payload path.
    while (size > 0) {
        const std::size_t take = std::min(size, Slice);
        unsigned char* decoded = scratch_.get();
        if (auto failure = armor_->Feed(data, take, decoded)) {
            return failure;
        }
        if (auto failure = FeedBinary(scratch_.get(),
                                      static_cast<std::size_t>(decoded - scratch_.get()), binary)) {
            return failure;
        }
        data += take;
        size -= take;
    }
    out = reinterpret_cast<char*>(binary);
    return std::nullopt;
}

Fault AgeDecoder::Finish(char*& out) {
    // The armor is ended first, so its errors are reported before the header and nonce checks.
    if (armor_) {
        unsigned char* decoded = scratch_.get();
        if (auto failure = armor_->Finish(decoded)) {
            return failure;
        }
    }
    // Input that ends inside the header or the nonce fails here; the nonce case reports how many
    // nonce bytes arrived.
    if (!header_.Complete()) {
        return Fail(Cause::AgeHeaderCut);
    }
    if (!opener_) {
        return Fail(Cause::AgeNonceCut, nonceSize_);
    }
    auto* binary = reinterpret_cast<unsigned char*>(out);
    auto failure = opener_->Finish(binary);
    out = reinterpret_cast<char*>(binary);
    return failure;
}

} // namespace CryptMod::age

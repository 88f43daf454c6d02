/*
 * Packs a folder into a tar stream that SealingSink seals with an age encoder and writes to a
 * SafeOutput, and reverses that: OpeningStream pulls the source's blocks, decrypts them when a
 * decoder is given, and hands them to a TarExtractor. EncryptFolder checks the age settings, the
 * folder, the target and that the target does not lie inside the folder before any output is
 * opened. DecryptToFolder refuses a source not detected as age, and UnpackArchive runs the same
 * unpacking with no codec. Unpack fixes the order: prepare, unpack the entries, drain the rest of
 * the source, then commit. LooksLikeTar and IsTarFile test a first header block's checksum.
 */
#include "cipher/run/FolderCipher.h"

#include "cipher/run/AgeOutput.h"

#include "cipher/age/AgeCodecs.h"
#include "cipher/age/Identities.h"
#include "cipher/archive/TarExtractor.h"
#include "cipher/archive/TarWriter.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/run/ProgressPacer.h"
#include "cipher/run/RunLoop.h"
#include "cipher/run/RunSource.h"
#include "cipher/run/SafeOutput.h"
#include "cipher/run/TargetPath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace CryptMod {
namespace {

// The payload's blocks, as for a file: sixteen age chunks.
constexpr std::size_t StreamBlockSize = 1024 * 1024;
// One tar block, the unit of headers and padding; LooksLikeTar needs at least one whole block.
constexpr std::size_t TarBlock = 512;

// Bytes pushed by the tar writer, sealed by the encoder and written to the target, whose
// writing goes on beside the caller from one of two buffers while the other fills.
class SealingSink {
public:
    // Both buffers have room for a Feed of one StreamBlockSize span, which is why Push never feeds
    // more than that, and Finish writes into one of them too.
    SealingSink(age::AgeEncoder& codec, SafeOutput& target)
        : codec_(codec), target_(target), capacity_(codec.OutputCapacity(StreamBlockSize)),
          outputs_{std::make_unique_for_overwrite<char[]>(capacity_),
                   std::make_unique_for_overwrite<char[]>(capacity_)} {}
    // The buffers are owned here, so the destructor waits until the target has stopped writing
    // from them before they are freed.
    ~SealingSink() { target_.WaitForWriting(); }
    SealingSink(const SealingSink&) = delete;
    SealingSink& operator=(const SealingSink&) = delete;

    // A passphrase's header is written at the start at the end, where the target allows:
    // packing does not wait for scrypt.
    Fault Start() { return LeaveRoomForHeader(codec_, target_, true, postponed_); }

    // Spans alternate between the two buffers, so the buffer just given to Write is refilled only
    // two spans later. Example: 2.5 MiB pushed gives spans of 1 MiB, 1 MiB and 0.5 MiB into
    // buffers 0, 1 and 0.
    Fault Push(const char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t span = std::min(size, StreamBlockSize);
            char* const output = outputs_[turn_++ % 2].get();
            char* out = output;
            if (auto failure =
                    codec_.Feed(reinterpret_cast<const unsigned char*>(data), span, out)) {
                return failure;
            }
            // Only the bytes Feed produced are written, counted by how far it advanced `out`; a
            // span may produce fewer bytes than it holds.
            if (auto failure = target_.Write(output, static_cast<std::size_t>(out - output))) {
                return failure;
            }
            data += span;
            size -= span;
        }
        return std::nullopt;
    }

    // Finish gets the buffer after the last one used, not the one most recently given to Write,
    // and the room Start left for a postponed header.
    Fault Finish(ProgressReporter& progress) {
        return FinishRun(codec_, target_, progress, outputs_[turn_ % 2].get(), postponed_);
    }

private:
    age::AgeEncoder& codec_;
    SafeOutput& target_;
    std::size_t capacity_;
    std::array<std::unique_ptr<char[]>, 2> outputs_;
    std::size_t turn_ = 0;
    std::size_t postponed_ = 0;
};

// The source's blocks, decrypted when a codec is given, pulled by the tar reader; the
// codec's end (the last chunk's authentication) comes with the stream's.
class OpeningStream {
public:
    // Without a codec no buffers are made, and blocks are passed on exactly as read.
    OpeningStream(RunSource& source, age::AgeDecoder* codec, ProgressReporter& progress)
        : source_(source), codec_(codec), progress_(progress), pacer_(progress, source.Size()) {
        if (codec_ != nullptr) {
            const std::size_t capacity = codec_->OutputCapacity(source.BlockSize());
            for (auto& output : outputs_) {
                output = std::make_unique_for_overwrite<char[]>(capacity);
            }
        }
    }

    // Returns an empty block only at the end. The loop reads again when a Feed produced nothing,
    // since the decoder may hold input back; once the source is over, Finish gives what was held
    // and sets ended_. After that, every call returns an empty block without reading.
    Fault Next(std::string_view& block) {
        for (;;) {
            block = {};
            if (ended_) {
                return std::nullopt;
            }
            std::string_view read;
            if (auto failure = source_.Next(progress_, read)) {
                return failure;
            }
            if (codec_ == nullptr) {
                // An empty read is the source's end; it is passed on empty so the tar reader sees
                // the end too.
                ended_ = read.empty();
                if (auto failure = Advance(read.size())) {
                    return failure;
                }
                block = read;
                return std::nullopt;
            }
            // Alternating buffers keep the block returned by the previous call intact while the
            // next one is decoded.
            char* const output = outputs_[turn_++ % 2].get();
            char* out = output;
            if (read.empty()) {
                ended_ = true;
                if (auto failure = codec_->Finish(out)) {
                    return failure;
                }
            } else if (auto failure = codec_->Feed(
                           reinterpret_cast<const unsigned char*>(read.data()), read.size(), out)) {
                return failure;
            }
            if (auto failure = Advance(read.size())) {
                return failure;
            }
            block = std::string_view(output, static_cast<std::size_t>(out - output));
            if (!block.empty() || ended_) {
                return std::nullopt;
            }
        }
    }

    // Reads what follows the archive's end (tar's padding) to the end of the source, so
    // that the whole file is authenticated.
    Fault Drain() {
        // Keeps pulling until the source is over, so the last chunk's authentication in codec
        // Finish is reached; if the stream has already ended, Next returns at once.
        std::string_view block;
        do {
            if (auto failure = Next(block)) {
                return failure;
            }
        } while (!ended_);
        return std::nullopt;
    }

    void Finish() { pacer_.Finish(); }

private:
    // done_ counts bytes read from the source, not decoded bytes, so progress is measured against
    // source.Size(); a pacer refusal or a stop request becomes Cause::Stopped.
    Fault Advance(std::size_t size) {
        done_ += size;
        if (!pacer_.Advance(done_) || progress_.StopRequested()) {
            return Failure{Cause::Stopped};
        }
        return std::nullopt;
    }

    RunSource& source_;
    age::AgeDecoder* codec_;
    ProgressReporter& progress_;
    ProgressPacer pacer_;
    std::array<std::unique_ptr<char[]>, 2> outputs_;
    std::size_t turn_ = 0;
    std::uint64_t done_ = 0;
    bool ended_ = false;
};

// Commit comes only after Drain, so an archive whose remaining bytes fail authentication is never
// put in place.
Fault Unpack(OpeningStream& stream, const std::filesystem::path& source,
             const std::filesystem::path& folder) {
    archive::TarExtractor extractor(folder, source);
    if (auto failure = extractor.Prepare()) {
        return failure;
    }
    if (auto failure =
            extractor.Unpack([&stream](std::string_view& block) { return stream.Next(block); })) {
        return failure;
    }
    if (auto failure = stream.Drain()) {
        return failure;
    }
    if (auto failure = extractor.Commit()) {
        return failure;
    }
    stream.Finish();
    return std::nullopt;
}

// The target's folder inside the folder being packed (or the folder itself).
bool InsideFolder(const std::filesystem::path& target, const std::filesystem::path& folder) {
    // Any path that cannot be resolved counts as outside, so this check alone never fails the run.
    std::error_code ec;
    const auto base = std::filesystem::canonical(folder, ec);
    if (ec) {
        return false;
    }
    // weakly_canonical also resolves a path whose last parts do not exist yet.
    const auto place =
        std::filesystem::weakly_canonical(std::filesystem::absolute(TargetFolder(target), ec), ec);
    if (ec) {
        return false;
    }
    // Compares whole path elements, not characters. Example: folder /h/docs and place /h/docs/out
    // match to the folder's end, giving true; place /h/docs2 differs at "docs" against "docs2",
    // giving false.
    auto mismatch = std::mismatch(base.begin(), base.end(), place.begin(), place.end());
    return mismatch.first == base.end();
}

} // namespace

Result EncryptFolder(const std::filesystem::path& folder, const std::filesystem::path& target,
                     std::string_view password, ProgressReporter& progress,
                     const EncryptOptions& options, std::vector<std::filesystem::path>* leftOut) {
    age::EncryptSettings settings;
    // The age settings are built before the folder or target is touched, so bad options fail
    // first.
    if (auto failure = AgeSettings(options, password, progress, settings)) {
        return failure;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return Failure{Cause::OpenSource, folder, errno};
    }
    if (!S_ISDIR(info.st_mode)) {
        return Failure{Cause::OpenSource, folder, ENOTDIR};
    }
    if (auto failure = CheckTarget(target, options.files)) {
        return failure;
    }
    // The standard stream named "-" is no place on disk and is not checked against the folder.
    if (!(options.files.dashIsStandardStream && target == "-") && InsideFolder(target, folder)) {
        return Failure{Cause::TargetInsideFolder, target};
    }
    SafeOutput output(target, options.files, progress);
    std::unique_ptr<age::AgeEncoder> codec;
    if (auto failure = OpenAgeOutput(output, target, settings, password, codec)) {
        return failure;
    }
    // The sink's Start must come before packing so room for a postponed header is left at the
    // target's start.
    SealingSink sink(*codec, output);
    if (auto failure = sink.Start()) {
        return failure;
    }
    // The total is the size of the folder's contents, so progress counts file bytes rather than
    // tar bytes.
    ProgressPacer pacer(progress, archive::ContentSize(folder));
    archive::TarWriter writer(
        [&sink](const char* data, std::size_t size) { return sink.Push(data, size); });
    if (auto failure = writer.Pack(folder, pacer)) {
        return failure;
    }
    if (auto failure = sink.Finish(progress)) {
        return failure;
    }
    pacer.Finish();
    // leftOut is filled only after every step has succeeded.
    if (leftOut != nullptr) {
        *leftOut = writer.LeftOut();
    }
    return Result();
}

Result DecryptToFolder(const std::filesystem::path& sourcePath, const std::filesystem::path& folder,
                       std::string_view password, ProgressReporter& progress,
                       const DecryptOptions& options) {
    RunSource source(sourcePath, StreamBlockSize, options.files);
    if (auto failure = source.Open(progress)) {
        return failure;
    }
    std::string_view first;
    if (auto failure =
            source.ReadFirst(progress, StreamBlockSize, DetectionSize, first, LeadingWhitespace)) {
        return failure;
    }
    const DetectedFormat format = DetectFormat(first);
    // Digit lines and any other format are refused, since only an age file can hold an archive.
    if (format != DetectedFormat::AgeBinary && format != DetectedFormat::AgeArmored) {
        return Failure{Cause::UnpackNotAge, sourcePath};
    }
    age::DecryptKeys keys;
    if (auto failure = DecryptIdentities(options, keys.identities, progress)) {
        return failure;
    }
    keys.passphrase = password;
    // Lets the decoder ask during its own work whether the caller wants to stop.
    keys.stopRequested = [&progress] { return progress.StopRequested(); };
    source.ReadAheadOnHelper();
    age::AgeDecoder codec(format == DetectedFormat::AgeArmored, std::move(keys));
    OpeningStream stream(source, &codec, progress);
    return Unpack(stream, sourcePath, folder);
}

Result UnpackArchive(const std::filesystem::path& archivePath, const std::filesystem::path& folder,
                     ProgressReporter& progress) {
    // Default file options are used here, not the caller's.
    RunSource source(archivePath, StreamBlockSize, FileOptions{});
    if (auto failure = source.Open(progress)) {
        return failure;
    }
    source.ReadAheadOnHelper();
    OpeningStream stream(source, nullptr, progress);
    return Unpack(stream, archivePath, folder);
}

bool LooksLikeTar(std::string_view firstBytes) {
    if (firstBytes.size() < TarBlock) {
        return false;
    }
    const auto* header = reinterpret_cast<const unsigned char*>(firstBytes.data());
    // The checksum: octal digits at 148, up to eight bytes ended by NUL or space.
    std::uint64_t stored = 0;
    std::size_t i = 148;
    // Leading spaces are skipped, then octal digits are read until offset 156. Example: "0012345"
    // followed by NUL gives stored = 5349.
    while (i < 156 && header[i] == ' ') {
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < 156 && header[i] >= '0' && header[i] <= '7') {
        stored = stored * 8 + (header[i] - '0');
        ++i;
    }
    // No digits at all, or digits followed by anything but NUL or space, means no tar header.
    if (i == digitsStart || (i < 156 && header[i] != '\0' && header[i] != ' ')) {
        return false;
    }
    std::uint64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (std::size_t k = 0; k < TarBlock; ++k) {
        // The sum counts the checksum field as eight spaces; both unsigned and signed byte sums
        // are accepted, since tar writers have used either.
        const unsigned char byte = k >= 148 && k < 156 ? ' ' : header[k];
        unsignedSum += byte;
        signedSum += static_cast<signed char>(byte);
    }
    // An empty name is no entry; an all-zero block is the end of an archive.
    return header[0] != '\0' &&
           (stored == unsignedSum || static_cast<std::int64_t>(stored) == signedSum);
}

bool IsTarFile(const std::filesystem::path& path) {
    // A file that cannot be opened or is shorter than one block leaves gcount below 512, so the
    // result is false.
    std::ifstream file(path, std::ios::binary);
    std::array<char, TarBlock> first{};
    file.read(first.data(), first.size());
    return file.gcount() == static_cast<std::streamsize>(TarBlock) &&
           LooksLikeTar(std::string_view(first.data(), first.size()));
}

} // namespace CryptMod

#include "FileCipher.h"

#include "Failure.h"
#include "FormatDetection.h"
#include "InputFile.h"
#include "LineCodecs.h"
#include "LineTables.h"
#include "ProgressPacer.h"
#include "RunSource.h"
#include "SafeOutput.h"
#include "TargetPath.h"
#include "Windows1251.h"
#include "age/AgeCodecs.h"
#include "age/Identities.h"
#include "platform/MessageBox.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace CryptMod {
namespace {

using platform::DoubleBreak;

Failure Fail(Cause cause, const std::filesystem::path& path = {}, int error = 0,
             std::uint64_t position = 0) {
    return Failure{cause, path, error, position};
}

// The password's codes, or why it cannot be used.
Outcome PasswordCodes(std::string_view password, SecretText& codes) {
    if (password.empty()) {
        return Fail(Cause::EmptyPassword);
    }
    CodePageText converted = ToWindows1251(password);
    if (!converted.ok()) {
        return Fail(Cause::PasswordChar, {}, 0, *converted.badIndex + 1);
    }
    codes = std::move(converted.codes);
    return std::nullopt;
}

// Age runs read this many bytes at a time: sixteen chunks, few system calls.
constexpr std::size_t AgeBlockSize = 1024 * 1024;

// Writing the result over the file being read would lose the source, so a target that
// is the source under any name (the same path, a symbolic or a hard link, standard
// output redirected to it) is refused before anything is opened for writing.
Outcome CheckDistinct(const InputFile& source, const std::filesystem::path& target,
                      const FileOptions& files) {
    const bool standardOutput = files.dashIsStandardStream && target == "-";
    if (source.SameFileAs(standardOutput ? std::filesystem::path("/dev/stdout") : target)) {
        return Fail(Cause::SameFile, target);
    }
    return std::nullopt;
}

// Opens the source; a target that cannot be written, or may not be replaced, fails the
// run here, before any of the source is read.
Outcome OpenSource(RunSource& source, const std::filesystem::path& targetPath,
                   const FileOptions& files) {
    if (auto failure = source.Open()) {
        return failure;
    }
    if (auto failure = CheckDistinct(source.File(), targetPath, files)) {
        return failure;
    }
    return CheckTarget(targetPath, files);
}

// The digit-line codecs in the shape the run drives.
template <typename LineCodec> class DigitLinesCodec {
public:
    DigitLinesCodec(std::string_view codes, const std::filesystem::path& sourcePath)
        : tables_(codes), codec_(tables_), sourcePath_(sourcePath) {}
    std::size_t OutputCapacity(std::size_t block) const { return LineCodec::OutputCapacity(block); }
    Outcome Feed(const unsigned char* data, std::size_t size, char*& out) {
        return codec_.Feed(data, size, out);
    }
    Outcome Finish(char*& out) { return codec_.Finish(sourcePath_, out); }
    LineCodec& Codec() { return codec_; }

private:
    const PasswordTables tables_;
    LineCodec codec_;
    const std::filesystem::path& sourcePath_;
};

// Decryption: the lines of the first part of a block read ahead are found on the reader's
// thread. The reader also copies the whole block out of the page cache, and how long that
// takes against decoding depends on the file's line ends and on the machine. So the share
// follows the run: larger while the run finds its next block ready, smaller while it
// waits for it.
class LinesFoundAhead final : public BlockPreparer {
public:
    explicit LinesFoundAhead(LineDecoder& decoder) : decoder_(decoder) {}

    void Prepare(std::string_view block, int slot) override {
        scanned_[static_cast<std::size_t>(slot)].Scan(
            reinterpret_cast<const unsigned char*>(block.data()), block.size(),
            block.size() / 100 * share_);
    }
    void HandingOut(int slot, bool waited) override {
        decoder_.UseScanned(slot < 0 ? nullptr : &scanned_[static_cast<std::size_t>(slot)]);
        // Set between the reader's tasks, never during one.
        share_ = waited ? std::max(share_, ShareStep) - ShareStep
                        : std::min(share_ + ShareStep, MostShare);
    }

private:
    // Percent of each block.
    static constexpr std::size_t ShareStep = 2;
    static constexpr std::size_t MostShare = 60;

    LineDecoder& decoder_;
    std::array<ScannedLines, RunSource::Buffers> scanned_;
    std::size_t share_ = 20;
};

// Streams the source through the codec into the target, block by block. The codec
// writes what each input makes ready, and the rest (a held-back chunk, an end line)
// when the input is over.
template <typename Codec>
Outcome Run(Codec& codec, RunSource& source, SafeOutput& target, ProgressReporter& page) {
    ProgressPacer pacer(page, source.Size());
    // A header still being made (an age passphrase's scrypt) gets its room at the start
    // of a file of the run's own and is written there at the end: the payload does not
    // wait for it.
    std::size_t postponed = 0;
    if constexpr (requires { codec.PostponeHeader(); }) {
        postponed = target.CanWriteStartLater() ? codec.PostponeHeader() : 0;
        if (postponed > 0) {
            if (auto failure = target.LeaveRoomAtStart(postponed)) {
                return failure;
            }
        }
    }
    // Written before it is read, like the source's buffer: no zero-filling at start-up.
    // Two, taken in turn: the target may still be writing the one before.
    const std::size_t capacity = codec.OutputCapacity(source.BlockSize());
    const std::array outputs{std::make_unique_for_overwrite<char[]>(capacity),
                             std::make_unique_for_overwrite<char[]>(capacity)};
    // Whatever way the run ends, no writing outlives the buffers.
    const struct WritingDone {
        SafeOutput& target;
        ~WritingDone() { target.WaitForWriting(); }
    } writingDone{target};
    std::size_t turn = 0;
    std::uint64_t done = 0;
    for (;;) {
        std::string_view block;
        if (auto failure = source.Next(page, block)) {
            return failure;
        }
        if (block.empty()) {
            break;
        }
        const auto* in = reinterpret_cast<const unsigned char*>(block.data());
        const auto* const inEnd = in + block.size();
        char* const output = outputs[turn++ % 2].get();
        char* out = output;
        while (in < inEnd) {
            const auto span = static_cast<std::size_t>(
                std::min<std::uint64_t>(inEnd - in, pacer.UntilNext(done)));
            if (auto failure = codec.Feed(in, span, out)) {
                return failure;
            }
            in += span;
            done += span;
            if (!pacer.Advance(done)) {
                return Fail(Cause::Stopped);
            }
        }
        if (auto failure = target.Write(output, static_cast<std::size_t>(out - output))) {
            return failure;
        }
        if (page.StopRequested()) {
            return Fail(Cause::Stopped);
        }
    }
    char* const output = outputs[turn % 2].get();
    char* out = output;
    if (auto failure = codec.Finish(out)) {
        return failure;
    }
    if (auto failure = target.Write(output, static_cast<std::size_t>(out - output))) {
        return failure;
    }
    if constexpr (requires { codec.TakeHeader(std::declval<std::string&>()); }) {
        if (postponed > 0) {
            std::string header;
            if (auto failure = codec.TakeHeader(header)) {
                return failure;
            }
            if (auto failure = target.WriteAtStart(header.data(), header.size())) {
                return failure;
            }
        }
    }
    // A stop asked during the last block must not let the target be replaced.
    if (page.StopRequested()) {
        return Fail(Cause::Stopped);
    }
    if (auto failure = target.Commit()) {
        return failure;
    }
    pacer.Finish();
    return std::nullopt;
}

Outcome EncryptDigitLines(const std::filesystem::path& sourcePath,
                          const std::filesystem::path& targetPath, std::string_view password,
                          ProgressReporter& page, const FileOptions& files) {
    SecretText codes;
    if (auto failure = PasswordCodes(password, codes)) {
        return failure;
    }
    RunSource source(sourcePath, BlockSize, files);
    if (auto failure = OpenSource(source, targetPath, files)) {
        return failure;
    }
    SafeOutput target(targetPath, files, page);
    if (auto failure = target.Open()) {
        return failure;
    }
    DigitLinesCodec<LineEncoder> codec(codes.view(), sourcePath);
    return Run(codec, source, target, page);
}

Outcome EncryptAge(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                   std::string_view password, ProgressReporter& page,
                   const EncryptOptions& options) {
    const age::EncryptSettings settings{options.armor, options.recipients, options.workFactor,
                                        [&page] { return page.StopRequested(); }};
    if (auto failure = age::AgeEncoder::Check(settings, password)) {
        return failure;
    }
    RunSource source(sourcePath, AgeBlockSize, options.files);
    if (auto failure = OpenSource(source, targetPath, options.files)) {
        return failure;
    }
    // Sealing a block costs little more than reading it, even on two threads: they
    // overlap.
    source.ReadAheadOnHelper();
    SafeOutput target(targetPath, options.files, page);
    if (auto failure = target.Open()) {
        return failure;
    }
    // Binary ciphertext would garble a terminal (/dev/tty given as the target) and help
    // nobody.
    if (!options.armor && target.IsTerminal()) {
        return Fail(Cause::BinaryToTerminal, targetPath);
    }
    // A passphrase's scrypt starts here, beside the payload; once the target is open, so
    // that a target that cannot be written fails at once.
    std::unique_ptr<age::AgeEncoder> codec;
    if (auto failure = age::AgeEncoder::Create(settings, password, codec)) {
        return failure;
    }
    return Run(*codec, source, target, page);
}

Outcome Decrypt(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                std::string_view password, ProgressReporter& page, const DecryptOptions& options) {
    RunSource source(sourcePath, std::max(AgeBlockSize, DecryptBlockSize), options.files);
    if (auto failure = OpenSource(source, targetPath, options.files)) {
        return failure;
    }
    std::string_view first;
    if (auto failure = source.ReadFirst(page, BlockSize, DetectionSize, first)) {
        return failure;
    }
    const DetectedFormat format = DetectFormat(first.substr(0, DetectionSize));
    // Reading a block costs about what decoding it does: they overlap.
    source.ReadAheadOnHelper();
    SafeOutput target(targetPath, options.files, page);
    if (format == DetectedFormat::AgeBinary || format == DetectedFormat::AgeArmored) {
        age::DecryptKeys keys;
        if (auto failure = age::LoadIdentities(options.identityFiles, keys.identities, page)) {
            return failure;
        }
        keys.passphrase = password;
        keys.stopRequested = [&page] { return page.StopRequested(); };
        if (auto failure = target.Open()) {
            return failure;
        }
        source.SetBlockSize(AgeBlockSize);
        age::AgeDecoder codec(format == DetectedFormat::AgeArmored, std::move(keys));
        return Run(codec, source, target, page);
    }
    if (!options.identityFiles.empty()) {
        return Fail(Cause::NotAgeFile, sourcePath);
    }
    SecretText codes;
    if (auto failure = PasswordCodes(password, codes)) {
        return failure;
    }
    source.SetBlockSize(DecryptBlockSize);
    if (auto failure = target.Open()) {
        return failure;
    }
    // A decoded block is about a ninth of its text: writing it here costs less than a
    // third thread beside the reader and the run on two cores (5-7 % faster measured).
    target.WriteOnCallersThread();
    DigitLinesCodec<LineDecoder> codec(codes.view(), sourcePath);
    LinesFoundAhead linesFoundAhead(codec.Codec());
    source.SetPreparer(&linesFoundAhead);
    // However the run ends, no read ahead prepares lines once they are gone.
    const struct PreparingDone {
        RunSource& source;
        ~PreparingDone() { source.EndPreparing(); }
    } preparingDone{source};
    return Run(codec, source, target, page);
}

void ReportEncryptFailure(const Failure& failure) {
    platform::MsgBox("Ошибка при шифровании файла!" + std::string(DoubleBreak) + Describe(failure),
                     platform::MsgKind::OkCritical);
}

void ReportDecryptFailure(const Failure& failure) {
    std::string text = "Ошибка при декодировании файла!" + std::string(DoubleBreak);
    if (IsDecodingFailure(failure.cause)) {
        text += "Убедитесь в правильности пароля.";
        if (failure.cause != Cause::WrongPassword) {
            text += std::string(DoubleBreak) + Describe(failure);
        }
    } else {
        text += Describe(failure);
    }
    platform::MsgBox(text, platform::MsgKind::OkExclamation);
}

} // namespace

bool EncryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                 std::string_view password, ProgressReporter& page, const EncryptOptions& options) {
    const Outcome failure =
        options.format == FileFormat::Age
            ? EncryptAge(sourcePath, targetPath, password, page, options)
            : EncryptDigitLines(sourcePath, targetPath, password, page, options.files);
    if (failure && failure->cause != Cause::Stopped) {
        ReportEncryptFailure(*failure);
    }
    return !failure;
}

bool DecryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                 std::string_view password, ProgressReporter& page, const DecryptOptions& options) {
    const Outcome failure = Decrypt(sourcePath, targetPath, password, page, options);
    if (failure && failure->cause != Cause::Stopped) {
        ReportDecryptFailure(*failure);
    }
    return !failure;
}

} // namespace CryptMod

#include "cipher/run/FileCipher.h"

#include "cipher/run/AgeOutput.h"

#include "cipher/age/AgeCodecs.h"
#include "cipher/age/Identities.h"
#include "cipher/core/Failure.h"
#include "cipher/digits/DigitLines.h"
#include "cipher/digits/LineCodecs.h"
#include "cipher/digits/LineTables.h"
#include "cipher/digits/LinesFoundAhead.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/run/InputFile.h"
#include "cipher/run/RunLoop.h"
#include "cipher/run/RunSource.h"
#include "cipher/run/SafeOutput.h"
#include "cipher/run/TargetPath.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace CryptMod {
namespace {

// Age runs read this many bytes at a time: sixteen chunks, few system calls.
constexpr std::size_t AgeBlockSize = 1024 * 1024;

// Writing the result over the file being read would lose the source, so a target that
// is the source under any name (the same path, a symbolic or a hard link, standard
// output redirected to it) is refused before anything is opened for writing.
Fault CheckDistinct(const InputFile& source, const std::filesystem::path& target,
                    const FileOptions& files) {
    const bool standardOutput = files.dashIsStandardStream && target == "-";
    if (source.SameFileAs(standardOutput ? std::filesystem::path("/dev/stdout") : target)) {
        return Failure{Cause::SameFile, target};
    }
    return std::nullopt;
}

// Opens the source and makes sure the target is not the source. A target that cannot be
// written, or may not be replaced, must fail the run before any of the source is read:
// encryption opens its target next, which judges it; decryption reads the start of the
// source first and checks the target here.
Fault OpenSource(RunSource& source, const std::filesystem::path& targetPath,
                 const FileOptions& files, ProgressReporter& progress) {
    if (auto failure = source.Open(progress)) {
        return failure;
    }
    return CheckDistinct(source.File(), targetPath, files);
}

// Leading whitespace a stream had more of than one read holds was dropped; the codec
// gets text that it takes the same way, so that every line keeps its number: the armor
// counts LF characters, digit lines every kind of line end and fail at the first blank.
void HandOutDropped(RunSource& source, bool armored) {
    const DroppedLeading& dropped = source.Dropped();
    if (dropped.bytes == 0) {
        return;
    }
    if (armored) {
        source.HandOutFirst(dropped.lineFeeds, {});
    } else if (dropped.firstBlank != 0) {
        source.HandOutFirst(dropped.lineEnds, std::string_view(&dropped.firstBlank, 1));
    } else {
        source.HandOutFirst(dropped.lineEnds - (dropped.endsInCr ? 1 : 0),
                            dropped.endsInCr ? "\r" : "");
    }
}

// The tables of the password's codes: those the caller built for its runs, else the
// run's own, made in `own`.
const PasswordTables& TablesFor(std::string_view codes, const PasswordTables* given,
                                std::optional<PasswordTables>& own) {
    if (given != nullptr) {
        return *given;
    }
    return own.emplace(codes);
}

Fault EncryptDigitLines(const std::filesystem::path& sourcePath,
                        const std::filesystem::path& targetPath, std::string_view password,
                        ProgressReporter& progress, const FileOptions& files,
                        const PasswordTables* givenTables) {
    SecretText codes;
    if (auto failure = digits::PasswordCodes(password, codes)) {
        return failure;
    }
    RunSource source(sourcePath, BlockSize, files);
    if (auto failure = OpenSource(source, targetPath, files, progress)) {
        return failure;
    }
    SafeOutput target(targetPath, files, progress);
    if (auto failure = target.Open()) {
        return failure;
    }
    std::optional<PasswordTables> ownTables;
    LineEncoder codec(TablesFor(codes.view(), givenTables, ownTables));
    return RunFormat(codec, source, target, progress);
}

Fault EncryptAge(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                 std::string_view password, ProgressReporter& progress,
                 const EncryptOptions& options) {
    age::EncryptSettings settings;
    if (auto failure = AgeSettings(options, password, progress, settings)) {
        return failure;
    }
    RunSource source(sourcePath, AgeBlockSize, options.files);
    if (auto failure = OpenSource(source, targetPath, options.files, progress)) {
        return failure;
    }
    // Sealing a block costs little more than reading it, even on two threads: they
    // overlap.
    source.ReadAheadOnHelper();
    SafeOutput target(targetPath, options.files, progress);
    std::unique_ptr<age::AgeEncoder> codec;
    if (auto failure = OpenAgeOutput(target, targetPath, settings, password, codec)) {
        return failure;
    }
    return RunFormat(*codec, source, target, progress);
}

Fault Decrypt(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
              std::string_view password, ProgressReporter& progress,
              const DecryptOptions& options) {
    RunSource source(sourcePath, std::max(AgeBlockSize, DecryptBlockSize), options.files);
    if (auto failure = OpenSource(source, targetPath, options.files, progress)) {
        return failure;
    }
    if (auto failure = CheckTarget(targetPath, options.files)) {
        return failure;
    }
    std::string_view first;
    // Past leading whitespace as far as the source's buffer reaches.
    if (auto failure =
            source.ReadFirst(progress, BlockSize, DetectionSize, first, LeadingWhitespace)) {
        return failure;
    }
    DetectedFormat format = DetectFormat(first);
    // Whitespace all through the first read, as far as the buffer reaches: a regular file
    // is judged past it from a reading of its own, and the run reads it all as usual.
    if (format == DetectedFormat::Other && first.size() == source.Capacity() &&
        first.find_first_not_of(LeadingWhitespace) == std::string_view::npos &&
        source.File().IsRegular()) {
        const bool standardInput = options.files.dashIsStandardStream && sourcePath == "-";
        format = DetectFileFormat(standardInput ? std::filesystem::path("/dev/stdin") : sourcePath);
    }
    HandOutDropped(source, format == DetectedFormat::AgeArmored);
    // Reading a block costs about what decoding it does: they overlap.
    source.ReadAheadOnHelper();
    SafeOutput target(targetPath, options.files, progress);
    if (format == DetectedFormat::AgeBinary || format == DetectedFormat::AgeArmored) {
        age::DecryptKeys keys;
        if (auto failure = DecryptIdentities(options, keys.identities, progress)) {
            return failure;
        }
        keys.passphrase = password;
        keys.stopRequested = [&progress] { return progress.StopRequested(); };
        if (auto failure = target.Open()) {
            return failure;
        }
        source.SetBlockSize(AgeBlockSize);
        age::AgeDecoder codec(format == DetectedFormat::AgeArmored, std::move(keys));
        return RunFormat(codec, source, target, progress);
    }
    if (options.WithKeys()) {
        return Failure{Cause::NotAgeFile, sourcePath};
    }
    SecretText codes;
    if (auto failure = digits::PasswordCodes(password, codes)) {
        return failure;
    }
    source.SetBlockSize(DecryptBlockSize);
    if (auto failure = target.Open()) {
        return failure;
    }
    // A decoded block is about a ninth of its text: writing it here costs less than a
    // third thread beside the reader and the run on two cores (5-7 % faster measured).
    target.WriteOnCallersThread();
    std::optional<PasswordTables> ownTables;
    LineDecoder codec(TablesFor(codes.view(), options.digitTables, ownTables), sourcePath);
    const LinesFoundAhead linesFoundAhead(codec, source);
    return RunFormat(codec, source, target, progress);
}

} // namespace

Fault DecryptIdentities(const DecryptOptions& options, age::IdentitySet& identities,
                        ProgressReporter& progress) {
    if (options.identities != nullptr) {
        identities = *options.identities;
        return std::nullopt;
    }
    return age::LoadIdentities(options.identityFiles, options.identityPassphrase, identities,
                               progress, options.files.dashIsStandardStream);
}

Result EncryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                   std::string_view password, ProgressReporter& progress,
                   const EncryptOptions& options) {
    return options.format == FileFormat::Age
               ? EncryptAge(sourcePath, targetPath, password, progress, options)
               : EncryptDigitLines(sourcePath, targetPath, password, progress, options.files,
                                   options.digitTables);
}

Result DecryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                   std::string_view password, ProgressReporter& progress,
                   const DecryptOptions& options) {
    return Decrypt(sourcePath, targetPath, password, progress, options);
}

} // namespace CryptMod

#include "FileCipher.h"

#include "Failure.h"
#include "InputFile.h"
#include "LineCodecs.h"
#include "LineTables.h"
#include "ProgressPacer.h"
#include "SafeOutput.h"
#include "Windows1251.h"
#include "platform/MessageBox.h"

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
Outcome PasswordCodes(std::string_view password, std::string& codes) {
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

Outcome OpenSource(InputFile& source, const std::filesystem::path& path) {
    if (!source.Open(path)) {
        return Fail(Cause::OpenSource, path, source.error());
    }
    if (source.IsDirectory()) {
        return Fail(Cause::SourceIsDir, path, EISDIR);
    }
    return std::nullopt;
}

// Writing the result over the file being read would lose the source, so a target that
// is the source under any name (the same path, a symbolic or a hard link) is refused
// before anything is opened for writing.
Outcome CheckDistinct(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::equivalent(source, target, ec) && !ec) {
        return Fail(Cause::SameFile, target);
    }
    return std::nullopt;
}

// Everything both directions do before the first byte is processed.
Outcome Prepare(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                std::string_view password, std::string& codes, InputFile& source,
                SafeOutput& target) {
    if (auto failure = PasswordCodes(password, codes)) {
        return failure;
    }
    if (auto failure = OpenSource(source, sourcePath)) {
        return failure;
    }
    if (auto failure = CheckDistinct(sourcePath, targetPath)) {
        return failure;
    }
    return target.Open();
}

// Streams the source through the codec into the target, block by block.
template <typename Codec>
Outcome Run(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
            std::string_view password, ProgressReporter& page) {
    std::string codes;
    InputFile source;
    SafeOutput target(targetPath);
    if (auto failure = Prepare(sourcePath, targetPath, password, codes, source, target)) {
        return failure;
    }
    const PasswordTables tables(codes);
    Codec codec(tables);
    ProgressPacer pacer(page, source.Size());

    const auto input = std::make_unique<char[]>(BlockSize);
    const auto output = std::make_unique<char[]>(Codec::OutputCapacity(BlockSize));
    std::uint64_t done = 0;
    for (;;) {
        const std::int64_t got = source.Read(input.get(), BlockSize);
        if (got < 0 && source.error() == EINTR && !page.StopRequested()) {
            continue;
        }
        if (got < 0) {
            return source.error() == EINTR ? Fail(Cause::Stopped)
                                           : Fail(Cause::ReadSource, sourcePath, source.error());
        }
        if (got == 0) {
            break;
        }
        const auto* in = reinterpret_cast<const unsigned char*>(input.get());
        const auto* const inEnd = in + got;
        char* out = output.get();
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
        if (auto failure =
                target.Write(output.get(), static_cast<std::size_t>(out - output.get()))) {
            return failure;
        }
        if (page.StopRequested()) {
            return Fail(Cause::Stopped);
        }
    }
    char* last = output.get();
    if (auto failure = codec.Finish(sourcePath, last)) {
        return failure;
    }
    if (auto failure = target.Write(output.get(), static_cast<std::size_t>(last - output.get()))) {
        return failure;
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
                 std::string_view password, ProgressReporter& page, const EncryptOptions&) {
    const Outcome failure = Run<LineEncoder>(sourcePath, targetPath, password, page);
    if (failure && failure->cause != Cause::Stopped) {
        ReportEncryptFailure(*failure);
    }
    return !failure;
}

bool DecryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                 std::string_view password, ProgressReporter& page, const DecryptOptions&) {
    const Outcome failure = Run<LineDecoder>(sourcePath, targetPath, password, page);
    if (failure && failure->cause != Cause::Stopped) {
        ReportDecryptFailure(*failure);
    }
    return !failure;
}

} // namespace CryptMod

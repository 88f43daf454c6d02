#include "cipher/jobs/PasswordRules.h"

#include "cipher/digits/DigitLines.h"
#include "cipher/run/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace CryptMod {

Fault PasswordProblem(std::string_view utf8, FileFormat format) {
    if (utf8.empty()) {
        return Failure{Cause::EmptyPassword};
    }
    if (utf8.size() > LongestPassword) {
        return Failure{Cause::PasswordTooLong};
    }
    if (utf8.find('\0') != std::string_view::npos) {
        return Failure{Cause::PasswordNul};
    }
    if (format == FileFormat::DigitLines) {
        SecretText codes;
        return digits::PasswordCodes(utf8, codes);
    }
    return std::nullopt;
}

std::size_t CountCharacters(std::string_view utf8) {
    std::size_t count = 0;
    for (const unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

bool IsShortPassword(std::string_view utf8) {
    return CountCharacters(utf8) <= ShortPasswordCharacters;
}

Fault ReadPasswordFile(const std::filesystem::path& path, bool dashIsStandardInput,
                       ProgressReporter& progress, SecretText& password) {
    const bool standardInput = dashIsStandardInput && path == "-";
    InputFile file;
    // Opening a FIFO waits for its writer; a signal that asks to stop ends the wait.
    while (!(standardInput ? file.OpenStandardInput() : file.Open(path))) {
        if (file.error() != EINTR) {
            return Failure{Cause::PasswordFileOpen, path, file.error()};
        }
        if (progress.StopRequested()) {
            return Failure{Cause::Stopped, path};
        }
    }
    if (file.IsDirectory()) {
        return Failure{Cause::PasswordFileOpen, path, EISDIR};
    }
    // Only the first line matters. Room for a BOM, the line end and one byte more than
    // the limit, so that a longer line is seen as such.
    const std::size_t enough = LongestPassword + 6;
    SecretText read;
    read.str().resize(enough);
    char* const text = read.str().data();
    std::size_t size = 0;
    const auto lineEnd = [&] { return std::string_view(text, size).find('\n'); };
    while (size < enough && lineEnd() == std::string_view::npos) {
        if (progress.StopRequested()) {
            return Failure{Cause::Stopped, path};
        }
        const std::int64_t got = file.Read(text + size, enough - size);
        if (got < 0) {
            // A signal that does not ask to stop lets the wait go on; one that does ends it.
            if (file.error() == EINTR) {
                continue;
            }
            return Failure{Cause::PasswordFileRead, path, file.error()};
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    std::string_view line(text, std::min(size, lineEnd()));
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.remove_prefix(3);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    password = SecretText(line);
    return std::nullopt;
}

} // namespace CryptMod

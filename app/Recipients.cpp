/*
 * Reads a recipients file and checks every key in it. ReadRecipientsFile opens the path through
 * CryptMod::InputFile and reads it whole in 16 KiB blocks, up to LargestRecipientsFile. It then
 * splits the text on '\n', trims each line, skips blank and "#" lines, and runs the rest through
 * RecipientProblem. The first bad line refuses the whole file. Interrupted() decides whether a
 * read cut short by a signal is retried.
 */
#include "Recipients.h"

#include "Interrupt.h"

#include "cipher/ErrorText.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/run/InputFile.h"

#include <cerrno>

namespace cli {
namespace {

// A recipients file holds a few keys of about 62 characters; anything larger is not one.
constexpr std::size_t LargestRecipientsFile = 1024 * 1024;

// Strips blanks but not '\n', since lines are already split on it. This also drops a trailing
// '\r', so "  age1x\r" becomes "age1x". A line of blanks only gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const std::string_view blanks = " \t\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // The length runs from the first to the last non-blank, inclusive. For " ab ", first is 1 and
    // last is 2, so the length is 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

// Only IsRecipient decides acceptance; the prefix test merely chooses which message to give.
std::optional<std::string> RecipientProblem(std::string_view text) {
    if (CryptMod::age::IsRecipient(text)) {
        return std::nullopt;
    }
    if (text.starts_with("AGE-SECRET-KEY-")) {
        return "это секретный ключ, а нужен открытый (age1...); секретный ключ никому не "
               "передают";
    }
    return "это не открытый ключ age (age1...)";
}

std::optional<std::vector<std::string>> ReadRecipientsFile(const std::filesystem::path& path,
                                                           std::string& error) {
    const std::string name = "«" + path.string() + "»";
    CryptMod::InputFile file;
    // Opening a directory may succeed, so it is refused here with EISDIR as the cause.
    if (!file.Open(path) || file.IsDirectory()) {
        const int cause = file.IsDirectory() ? EISDIR : file.error();
        error = "Не удается открыть файл получателей " + name + ": " +
                CryptMod::DescribeError(cause) + ".";
        return std::nullopt;
    }
    std::string text;
    char block[16 * 1024];
    for (;;) {
        const std::int64_t got = file.Read(block, sizeof block);
        // A signal that does not ask to stop lets the wait go on; one that does ends it.
        if (got < 0 && file.error() == EINTR && !Interrupted()) {
            continue;
        }
        if (got < 0) {
            error = "Не удается прочитать файл получателей " + name + ": " +
                    CryptMod::DescribeError(file.error()) + ".";
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(block, static_cast<std::size_t>(got));
        // Checked after appending, so the text can pass 1 MiB by up to one block before the file
        // is refused.
        if (text.size() > LargestRecipientsFile) {
            error = "Файл получателей " + name + " слишком велик для списка ключей.";
            return std::nullopt;
        }
    }
    std::vector<std::string> recipients;
    std::size_t lineNumber = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = Trimmed(rest.substr(0, end));
        // A last line without '\n' is still handled: rest becomes empty after it, ending the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Counted before the skip test, so the reported number is the 1-based line in the file,
        // including blank and comment lines.
        ++lineNumber;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (auto problem = RecipientProblem(line)) {
            error = "Файл получателей " + name + ", строка " + std::to_string(lineNumber) + ": " +
                    *problem + ".";
            return std::nullopt;
        }
        recipients.emplace_back(line);
    }
    // A file with only blank or comment lines fails here.
    if (recipients.empty()) {
        error = "В файле получателей " + name + " нет ни одного ключа.";
        return std::nullopt;
    }
    return recipients;
}

} // namespace cli

/*
 * Reads an identity file's text into wiped memory under a size cap, then turns it line by line
 * into X25519 identities. ReadIdentityText does the reading and handles stop requests.
 * ParseIdentityLines splits the text into lines, skips blank and comment lines, and hands every
 * other line to ParseIdentity, which decodes Bech32 and derives the public key from the secret. A
 * line that fails is checked against the plugin identity shape only to choose the failure cause.
 * LoadIdentities runs LoadIdentityFile over the files in order and stops at the first failure;
 * identities from earlier files stay in the set.
 */
#include "Identities.h"

#include "Bech32.h"
#include "IdentityFile.h"
#include "Sodium.h"
#include "cipher/run/InputFile.h"

#include <cerrno>

namespace CryptMod::age {

Fault ReadIdentityText(const std::filesystem::path& path, SecretText& text,
                       ProgressReporter& progress, bool dashIsStandardInput) {
    InputFile file;
    // "-" means standard input only when the caller allows it; otherwise it is opened as a file
    // name.
    const bool opened =
        dashIsStandardInput && path == "-" ? file.OpenStandardInput() : file.Open(path);
    if (!opened) {
        // An open that a signal interrupts counts as a stop only when progress asks for one;
        // otherwise its errno is reported as an identity file failure.
        const bool stopped = file.error() == EINTR && progress.StopRequested();
        return Failure{stopped ? Cause::Stopped : Cause::IdentityFile, path, file.error()};
    }
    if (file.IsDirectory()) {
        return Failure{Cause::IdentityFile, path, EISDIR};
    }
    // The text grows as it is read: every buffer it leaves behind is wiped as it goes.
    char block[4096];
    for (;;) {
        const std::int64_t got = file.Read(block, sizeof block);
        // A read that a signal interrupts is retried unless a stop was asked for, in which case
        // the next branch reports Stopped.
        if (got < 0 && file.error() == EINTR && !progress.StopRequested()) {
            continue;
        }
        if (got < 0) {
            sodium_memzero(block, sizeof block);
            const bool stopped = file.error() == EINTR;
            return Failure{stopped ? Cause::Stopped : Cause::IdentityFile, path, file.error()};
        }
        if (got == 0) {
            break;
        }
        // The cap is checked before appending. With 16 MiB minus 100 bytes held and 4096 more
        // read, the file is refused rather than cut short.
        if (text.str().size() + static_cast<std::size_t>(got) > MaxIdentityFileSize) {
            sodium_memzero(block, sizeof block);
            return Failure{Cause::IdentityFileTooLarge, path};
        }
        text.str().append(block, static_cast<std::size_t>(got));
    }
    sodium_memzero(block, sizeof block);
    return std::nullopt;
}

namespace {

// "AGE-PLUGIN-NAME-1...": an identity of the plugin NAME, whose name (lower case) is
// all that is kept of it.
bool PluginIdentity(std::string_view line, std::string& name) {
    constexpr std::string_view Prefix = "AGE-PLUGIN-";
    // The last '1' is taken as the separator. Requiring it at least two places past the prefix
    // leaves room for one name character and the '-' before it, so "AGE-PLUGIN-YUBIKEY-1..." gives
    // "yubikey".
    const auto separator = line.rfind('1');
    if (!line.starts_with(Prefix) || separator == std::string_view::npos ||
        separator < Prefix.size() + 2 || line[separator - 1] != '-') {
        return false;
    }
    name.clear();
    for (const char c : line.substr(Prefix.size(), separator - 1 - Prefix.size())) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == '+')) {
            return false;
        }
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return true;
}

} // namespace

bool ParseIdentity(std::string_view text, X25519Identity& identity) {
    auto decoded = DecodeBech32(text);
    if (!decoded || decoded->hrp != IdentityHrp) {
        return false;
    }
    // The words and bytes of the key wipe themselves (Bech32Words).
    const auto bytes = WordsToBytes(decoded->words);
    // Only a decoded payload of exactly the secret's size is taken, and the public key is then
    // derived from that secret.
    const bool ok = bytes && bytes->size() == identity.secret.size();
    if (ok) {
        std::copy(bytes->begin(), bytes->end(), identity.secret.data());
        crypto_scalarmult_base(identity.publicKey.data(), identity.secret.data());
    }
    return ok;
}

Fault ParseIdentityLines(std::string_view text, const std::filesystem::path& file,
                         std::vector<X25519Identity>& identities) {
    EnsureSodium();
    std::string_view rest = text;
    std::uint64_t lineNumber = 0;
    std::size_t found = 0;
    std::string pluginName;
    while (!rest.empty()) {
        // The line is counted before blank and comment lines are skipped, so reported numbers
        // match the file's own lines.
        ++lineNumber;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without '\n' is still read, and a trailing '\n' ends the loop without adding
        // an empty line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Dropping a trailing '\r' lets files with CRLF line ends parse.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        X25519Identity identity;
        if (!ParseIdentity(line, identity)) {
            // The first bad line ends parsing, and identities from earlier lines stay appended to
            // the vector.
            return Failure{PluginIdentity(line, pluginName) ? Cause::IdentityPlugin
                                                            : Cause::IdentityFormat,
                           file, 0, lineNumber, pluginName};
        }
        identities.push_back(identity);
        ++found;
    }
    // A text holding only comments and blank lines fails, with no line number.
    if (found == 0) {
        return Failure{Cause::IdentityFormat, file};
    }
    return std::nullopt;
}

Fault LoadIdentities(const std::vector<std::filesystem::path>& files,
                     const AskIdentityPassphrase& ask, IdentitySet& identities,
                     ProgressReporter& progress, bool dashIsStandardInput) {
    for (const auto& path : files) {
        if (auto failure = LoadIdentityFile(path, ask, identities, progress, dashIsStandardInput)) {
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace CryptMod::age

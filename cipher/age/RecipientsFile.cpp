#include "cipher/age/RecipientsFile.h"

#include "cipher/age/AgeKeys.h"
#include "cipher/age/Bech32.h"
#include "cipher/age/IdentitySet.h"
#include "cipher/age/KeyBytes.h"
#include "cipher/age/Sodium.h"
#include "cipher/age/SshPrivateKey.h"
#include "cipher/run/InputFile.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CryptMod::age {
namespace {

// A recipients file holds a few keys of about 62 characters; anything larger is not one.
constexpr std::size_t LargestRecipientsFile = 1024 * 1024;

// What a recipient's text comes to depends on the text alone, and every file encrypted
// to a recipient checks it first and then wraps its file key for it: kept for the
// process, the costly part (the X25519 low-order check's scalar multiplication, the way
// of an ssh-ed25519 key to X25519) is paid once for a batch of files to one recipient
// instead of two or three times a file. Public keys only.
template <typename Key, typename Value> class Known {
public:
    std::optional<Value> Find(const Key& key) {
        const std::lock_guard lock(mutex_);
        for (const auto& [known, value] : entries_) {
            if (known == key) {
                return value;
            }
        }
        return std::nullopt;
    }
    void Add(Key key, Value value) {
        const std::lock_guard lock(mutex_);
        // A few recipients a run; a process that meets many more starts over.
        if (entries_.size() >= Most) {
            entries_.clear();
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }

private:
    static constexpr std::size_t Most = 64;
    std::mutex mutex_;
    std::vector<std::pair<Key, Value>> entries_;
};

// X25519 keys that passed the low-order check.
Known<PublicKey, bool>& SoundX25519() {
    static Known<PublicKey, bool> keys;
    return keys;
}

// SSH recipients by their text, as parsed.
Known<std::string, SshPublicKey>& ParsedSsh() {
    static Known<std::string, SshPublicKey> keys;
    return keys;
}

Fault ParseSshOnce(std::string_view text, SshPublicKey& key) {
    if (auto known = ParsedSsh().Find(std::string(text))) {
        key = std::move(*known);
        return std::nullopt;
    }
    if (auto failure = ParseSshRecipient(text, key)) {
        return failure;
    }
    ParsedSsh().Add(std::string(text), key);
    return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
    const std::string_view blanks = " \t\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An authorized_keys line with options before the key ("from=\"...\" ssh-ed25519 AAAA..."):
// a key's type follows a blank somewhere after the start. age takes only the key itself.
bool HasKeyOptions(std::string_view text) {
    for (std::size_t blank = text.find_first_of(" \t"); blank != std::string_view::npos;
         blank = text.find_first_of(" \t", blank + 1)) {
        if (LooksLikeSshKey(text.substr(blank + 1))) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<Failure> RecipientProblem(std::string_view text) {
    if (LooksLikeSshKey(text)) {
        SshPublicKey key;
        return ParseSshOnce(text, key);
    }
    if (const auto key = RecipientKey(text)) {
        if (SoundX25519().Find(*key)) {
            return std::nullopt;
        }
        // A low-order point gives the all-zero shared secret with every scalar.
        EnsureSodium();
        const Key32 anyScalar = [] {
            Key32 scalar;
            scalar.data()[0] = 1;
            return scalar;
        }();
        Key32 shared;
        if (crypto_scalarmult(shared.data(), anyScalar.data(), key->data()) != 0) {
            return Failure{Cause::RecipientLowOrder};
        }
        SoundX25519().Add(*key, true);
        return std::nullopt;
    }
    // "age1NAME1...": a recipient of the plugin NAME.
    if (const auto decoded = DecodeBech32(text);
        decoded && decoded->hrp.starts_with("age1") && decoded->hrp.size() > 4) {
        return Failure{Cause::RecipientPlugin, {}, 0, 0, decoded->hrp.substr(4)};
    }
    if (text.starts_with("AGE-SECRET-KEY-")) {
        return Failure{Cause::RecipientSecretKey};
    }
    if (LooksLikeSshPrivateKey(text)) {
        return Failure{Cause::RecipientSshPrivateKey};
    }
    return Failure{HasKeyOptions(text) ? Cause::RecipientSshOptions : Cause::RecipientNotKey};
}

std::optional<Stanza> WrapForRecipient(const FileKey& fileKey, std::string_view text) {
    if (const auto key = RecipientKey(text)) {
        return WrapForX25519(fileKey, *key);
    }
    SshPublicKey key;
    if (ParseSshOnce(text, key)) {
        return std::nullopt;
    }
    return WrapForSsh(fileKey, key);
}

Result ReadRecipientsFile(const std::filesystem::path& path, std::vector<std::string>& recipients,
                          ProgressReporter& progress, bool dashIsStandardInput) {
    InputFile file;
    const bool opened =
        dashIsStandardInput && path == "-" ? file.OpenStandardInput() : file.Open(path);
    if (!opened || file.IsDirectory()) {
        return Failure{Cause::RecipientsFileOpen, path, file.IsDirectory() ? EISDIR : file.error()};
    }
    std::string text;
    char block[16 * 1024];
    for (;;) {
        const std::int64_t got = file.Read(block, sizeof block);
        // A signal that does not ask to stop lets the wait go on; one that does ends it.
        if (got < 0 && file.error() == EINTR) {
            if (progress.StopRequested()) {
                return Failure{Cause::Stopped};
            }
            continue;
        }
        if (got < 0) {
            return Failure{Cause::RecipientsFileRead, path, file.error()};
        }
        if (got == 0) {
            break;
        }
        text.append(block, static_cast<std::size_t>(got));
        if (text.size() > LargestRecipientsFile) {
            return Failure{Cause::RecipientsFileTooLarge, path};
        }
    }
    const std::size_t before = recipients.size();
    std::uint64_t lineNumber = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = Trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (auto problem = RecipientProblem(line)) {
            recipients.resize(before);
            problem->path = path;
            problem->position = lineNumber;
            return *problem;
        }
        recipients.emplace_back(line);
    }
    if (recipients.size() == before) {
        return Failure{Cause::RecipientsFileEmpty, path};
    }
    return {};
}

} // namespace CryptMod::age

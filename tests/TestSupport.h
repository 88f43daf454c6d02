// Shared helpers of the tests: temporary folders, whole-file reads and writes, and
// recorders standing in for the message boxes and the progress display.
#pragma once

#include "cipher/core/ProgressReporter.h"
#include "platform/MessageBox.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// A fresh folder removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;
    // The same for any folder.
    static std::vector<std::string> EntriesOf(const fs::path& folder);

private:
    fs::path path_;
};

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& content);
fs::path DataFile(const std::string& name);
// A path as the Qt side of the program takes it.
inline QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// For its lifetime, when on, keeps the engine from unnamed temporary files, so that
// the visible temporary file beside the target is used as on file systems without them.
class NamedTemporaryOnly {
public:
    explicit NamedTemporaryOnly(bool on);
    ~NamedTemporaryOnly();
    NamedTemporaryOnly(const NamedTemporaryOnly&) = delete;
    NamedTemporaryOnly& operator=(const NamedTemporaryOnly&) = delete;
};

// A socket bound at `path` (a listening end no one talks to), closed with the object.
// Throws where it cannot be made (a path too long for a socket's address).
class BoundSocket {
public:
    explicit BoundSocket(const fs::path& path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int socket_;
};

// Bytes from a fixed pseudo-random sequence: the same for the same size and variant.
std::string SampleBytes(std::size_t size, std::uint32_t variant = 1);

// Keys of the age format this program refuses: an "age1..." key of 32 zero bytes (a
// low-order point), and a recipient and an identity of the plugin "yubikey".
inline const std::string LowOrderRecipient =
    "age1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq5cu47z";
inline const std::string PluginRecipient =
    "age1yubikey1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqjrljxx";
inline const std::string PluginIdentity = "AGE-PLUGIN-YUBIKEY-1QQQQQQQQQQQQQQQQZW43EM";

struct ShownMessage {
    std::string text;
    platform::MsgKind kind;
    std::string title;
};

// Installed for its lifetime; records every message instead of showing it, and
// answers with the queued answers in turn, then with Ok.
class RecordingMessageBoxes final : public platform::MessageBoxes {
public:
    RecordingMessageBoxes() : scope_(*this) {}
    platform::MsgAnswer Show(std::string_view text, platform::MsgKind kind,
                             std::string_view title) override {
        shown.push_back({std::string(text), kind, std::string(title)});
        if (answers.empty()) {
            return platform::MsgAnswer::Ok;
        }
        const platform::MsgAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<ShownMessage> shown;
    std::vector<platform::MsgAnswer> answers;

private:
    platform::ScopedMessageBoxes scope_;
};

// Records every report; asks to stop once it has seen stopAfter reports.
class RecordingProgress final : public CryptMod::ProgressReporter {
public:
    explicit RecordingProgress(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
    void Report(std::uint64_t total, std::uint64_t done) override {
        reports.emplace_back(total, done);
    }
    bool StopRequested() override { return reports.size() >= stopAfter_; }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

private:
    std::size_t stopAfter_;
};

} // namespace testing_support

// The age format end to end through the file routines: round trips of sizes around
// the chunk and block edges, binary and armored, with keys and with a passphrase;
// options that cannot make a file; progress and stops.
#include "TestSupport.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using CryptMod::Cause;
using CryptMod::DecryptFile;
using CryptMod::DecryptOptions;
using CryptMod::EncryptFile;
using CryptMod::EncryptOptions;
using CryptMod::FileFormat;

namespace {

constexpr std::size_t KiB = 1024;

class AgeRoundTrip : public ::testing::Test {
protected:
    AgeRoundTrip() {
        const auto identity = CryptMod::age::GenerateIdentity();
        recipient = identity.recipient;
        WriteFile(dir / "key.txt", std::string(CryptMod::age::IdentityFileText(identity).view()));
    }
    EncryptOptions ToKey(bool armor) const {
        EncryptOptions options;
        options.format = FileFormat::Age;
        options.armor = armor;
        options.recipients = {recipient};
        options.files.replaceTarget = true; // the cases reuse their targets
        return options;
    }
    DecryptOptions WithKey() const {
        DecryptOptions options;
        options.identityFiles = {dir / "key.txt"};
        options.files.replaceTarget = true;
        return options;
    }

    TempDir dir;
    std::string recipient;
    CryptMod::NullProgress quiet;
};

// Writes text into a FIFO from a thread of its own, as a program piping its output
// would. A reader that stops early ends the writing, and one that never came is stood
// in for when the object goes away.
class PipeWriter {
public:
    PipeWriter(const fs::path& fifo, std::string text)
        : fifo_(fifo), text_(std::move(text)), thread_([this] { Write(); }) {}
    ~PipeWriter() {
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        char drained[4096];
        while (!done_) {
            if (fd < 0 || ::read(fd, drained, sizeof drained) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        thread_.join();
        if (fd >= 0) {
            ::close(fd);
        }
    }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    void Write() {
        // A closed reader gives EPIPE here rather than a signal for the whole test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(fifo_.c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < text_.size();) {
            const ssize_t written = ::write(fd, text_.data() + done, text_.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        done_ = true;
    }

    const fs::path fifo_;
    const std::string text_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

TEST_F(AgeRoundTrip, SizesAroundChunksAndBlocksBinaryAndArmored) {
    for (const bool armor : {false, true}) {
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 64 * KiB - 1, 64 * KiB,
                                       64 * KiB + 1, 128 * KiB, 1024 * KiB, 3 * 1024 * KiB + 5}) {
            const std::string data = SampleBytes(size, static_cast<std::uint32_t>(size));
            WriteFile(dir / "in", data);
            fs::remove(dir / "enc"); // runs replace nothing without leave
            fs::remove(dir / "back");
            ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "", quiet, ToKey(armor))) << size;
            EXPECT_EQ(CryptMod::DetectFileFormat(dir / "enc"),
                      armor ? CryptMod::DetectedFormat::AgeArmored
                            : CryptMod::DetectedFormat::AgeBinary);
            ASSERT_TRUE(DecryptFile(dir / "enc", dir / "back", "", quiet, WithKey())) << size;
            ASSERT_EQ(ReadFile(dir / "back"), data) << size << (armor ? " armored" : " binary");
        }
    }
}

TEST_F(AgeRoundTrip, PassphraseOfAnyCharactersBinaryAndArmored) {
    // Characters outside Windows-1251 are fine here: the passphrase is used as UTF-8.
    const std::string passphrase = "ключ 🔑 ✓ ﬀ";
    const std::string data = SampleBytes(200 * KiB + 3, 5);
    WriteFile(dir / "in", data);
    for (const bool armor : {false, true}) {
        EncryptOptions options;
        options.format = FileFormat::Age;
        options.armor = armor;
        options.workFactor = 10;
        fs::remove(dir / "enc"); // runs replace nothing without leave
        fs::remove(dir / "back");
        ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", passphrase, quiet, options));
        ASSERT_TRUE(DecryptFile(dir / "enc", dir / "back", passphrase, quiet));
        EXPECT_EQ(ReadFile(dir / "back"), data);
    }
}

TEST_F(AgeRoundTrip, WrongKeysSayWhatIsNeededAndWriteNothing) {
    WriteFile(dir / "in", "secret");
    EncryptOptions byPassphrase;
    byPassphrase.format = FileFormat::Age;
    byPassphrase.workFactor = 10;
    ASSERT_TRUE(EncryptFile(dir / "in", dir / "pass.age", "right", quiet, byPassphrase));
    ASSERT_TRUE(EncryptFile(dir / "in", dir / "key.age", "", quiet, ToKey(false)));
    const auto other = CryptMod::age::GenerateIdentity();
    WriteFile(dir / "other.txt", std::string(CryptMod::age::IdentityFileText(other).view()));
    WriteFile(dir / "plugin.txt", "# a key of the plugin \"yubikey\"\n" + PluginIdentity + "\n");

    const struct {
        const char* file;
        const char* password;
        std::vector<fs::path> keys;
        Cause cause;
        fs::path named = {}; // the file the failure names
        std::uint64_t line = 0;
    } cases[] = {
        {"pass.age", "wrong", {}, Cause::AgeWrongKey},
        {"pass.age", "", {}, Cause::EmptyPassword},
        {"key.age", "", {}, Cause::AgeNeedsIdentity},
        {"key.age", "", {dir / "other.txt"}, Cause::AgeWrongKey},
        {"key.age", "right", {}, Cause::AgeNeedsIdentity},
        {"pass.age", "", {dir / "key.txt"}, Cause::AgeNeedsPassphrase},
        {"key.age", "", {dir / "missing.txt"}, Cause::IdentityFile, dir / "missing.txt"},
        {"key.age", "", {dir / "in"}, Cause::IdentityFormat, dir / "in", 1},
        {"key.age", "", {dir / "plugin.txt"}, Cause::IdentityPlugin, dir / "plugin.txt", 2},
    };
    for (const auto& c : cases) {
        const CryptMod::Result result =
            DecryptFile(dir / c.file, dir / "out", c.password, quiet, {c.keys});
        ASSERT_FALSE(result) << c.file;
        EXPECT_EQ(result.cause(), c.cause)
            << c.file << ": " << CryptMod::Describe(result.failure());
        EXPECT_EQ(result.failure().path, c.named);
        EXPECT_EQ(result.failure().position, c.line);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(AgeRoundTrip, OptionsThatCannotMakeAFileFailBeforeAnyFileIsCreated) {
    WriteFile(dir / "in", "data");
    EncryptOptions badRecipient = ToKey(false);
    badRecipient.recipients.push_back("age1notakey");
    // 32 zero bytes, a low-order point; and a key of the plugin "yubikey".
    EncryptOptions lowOrder = ToKey(false);
    lowOrder.recipients.push_back(LowOrderRecipient);
    EncryptOptions plugin = ToKey(false);
    plugin.recipients.push_back(PluginRecipient);
    EncryptOptions tooLow;
    tooLow.format = FileFormat::Age;
    tooLow.workFactor = 0;
    EncryptOptions tooHigh = tooLow;
    tooHigh.workFactor = 23;
    EncryptOptions noPassphrase = tooLow;
    noPassphrase.workFactor = 18;
    const struct {
        EncryptOptions options;
        const char* password;
        Cause cause;
        std::uint64_t position = 0;  // the recipient's number
        std::string_view named = {}; // the plugin named
    } cases[] = {
        {badRecipient, "", Cause::AgeRecipient, 2},
        {lowOrder, "", Cause::RecipientLowOrder, 2},
        {plugin, "", Cause::RecipientPlugin, 2, "yubikey"},
        {tooLow, "pw", Cause::AgeWorkFactorRange},
        {tooHigh, "pw", Cause::AgeWorkFactorRange},
        {noPassphrase, "", Cause::EmptyPassword},
    };
    // Twice: the second time every sound key has been met before, and what was refused
    // must still be.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            const CryptMod::Result result =
                EncryptFile(dir / "in", dir / "out", c.password, quiet, c.options);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.cause(), c.cause) << CryptMod::Describe(result.failure()) << pass;
            EXPECT_EQ(result.failure().position, c.position);
            EXPECT_EQ(result.failure().text, c.named);
            EXPECT_FALSE(fs::exists(dir / "out"));
        }
    }
}

TEST_F(AgeRoundTrip, ProgressCountsTheFileRead) {
    WriteFile(dir / "in", SampleBytes(3 * 1024 * KiB, 3));
    RecordingProgress encrypting;
    ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "", encrypting, ToKey(true)));
    ASSERT_FALSE(encrypting.reports.empty());
    EXPECT_EQ(encrypting.reports.back(),
              std::make_pair(std::uint64_t{3 * 1024 * KiB}, std::uint64_t{3 * 1024 * KiB}));
    const auto encryptedSize = fs::file_size(dir / "enc");
    RecordingProgress decrypting;
    ASSERT_TRUE(DecryptFile(dir / "enc", dir / "out", "", decrypting, WithKey()));
    EXPECT_GE(decrypting.reports.size(), 100U);
    EXPECT_EQ(decrypting.reports.back(), std::make_pair(encryptedSize, encryptedSize));
}

namespace {

// Asks to stop once `after` has passed since it was made.
class StopAfter final : public CryptMod::ProgressReporter {
public:
    explicit StopAfter(std::chrono::milliseconds after)
        : at_(std::chrono::steady_clock::now() + after) {}
    void Report(std::uint64_t, std::uint64_t) override {}
    bool StopRequested() override { return std::chrono::steady_clock::now() >= at_; }

private:
    std::chrono::steady_clock::time_point at_;
};

template <class Run> std::chrono::milliseconds Timed(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

} // namespace

// scrypt cannot be interrupted, and at the highest work factor a file may ask for it runs
// for many seconds: a stop asked meanwhile ends the run without waiting for it.
TEST_F(AgeRoundTrip, AStopDuringScryptEndsTheRunAtOnce) {
    WriteFile(dir / "in", "small");
    EncryptOptions byPassphrase;
    byPassphrase.format = FileFormat::Age;
    byPassphrase.workFactor = 18;
    byPassphrase.files.replaceTarget = true;
    DecryptOptions decrypt;
    decrypt.files.replaceTarget = true;
    // The time of a whole scrypt, measured here, on this machine, in this build.
    const auto whole = Timed(
        [&] { ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "pw", quiet, byPassphrase)); });
    WriteFile(dir / "out", "earlier result");
    const auto stop = std::chrono::milliseconds(50);
    StopAfter stopEncrypting(stop);
    const auto encrypting = Timed([&] {
        EXPECT_TRUE(
            EncryptFile(dir / "in", dir / "out", "pw", stopEncrypting, byPassphrase).Stopped());
    });
    StopAfter stopDecrypting(stop);
    const auto decrypting = Timed([&] {
        EXPECT_TRUE(DecryptFile(dir / "enc", dir / "out", "pw", stopDecrypting, decrypt).Stopped());
    });
    EXPECT_LT(encrypting, stop + (whole - stop) / 2) << "a whole scrypt took " << whole.count();
    EXPECT_LT(decrypting, stop + (whole - stop) / 2) << "a whole scrypt took " << whole.count();
    EXPECT_EQ(ReadFile(dir / "out"), "earlier result");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"enc", "in", "key.txt", "out"}));
    // The file written before opens as ever.
    ASSERT_TRUE(DecryptFile(dir / "enc", dir / "out", "pw", quiet, decrypt));
    EXPECT_EQ(ReadFile(dir / "out"), "small");
}

// With a passphrase the header is made beside the payload and put in front of it at the
// end where the target is a file of the run's own; a FIFO gets it first. Work factors of
// one and two digits give headers of different lengths.
TEST_F(AgeRoundTrip, PassphraseHeaderFitsItsRoomOnEveryKindOfTarget) {
    const std::string data = SampleBytes(5 * 64 * KiB + 7, 11);
    WriteFile(dir / "in", data);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const int workFactor : {9, 10}) {
        for (const bool armor : {false, true}) {
            for (const char* route : {"unnamed temporary", "named temporary", "fifo"}) {
                const std::string what = std::string(route) + (armor ? " armored " : " binary ") +
                                         std::to_string(workFactor);
                EncryptOptions options;
                options.format = FileFormat::Age;
                options.armor = armor;
                options.workFactor = workFactor;
                fs::remove(dir / "enc");
                if (route == std::string("fifo")) {
                    std::string received;
                    std::thread reader([&] { received = ReadFile(dir / "fifo"); });
                    ASSERT_TRUE(EncryptFile(dir / "in", dir / "fifo", "pass", quiet, options))
                        << what;
                    reader.join();
                    WriteFile(dir / "enc", received);
                } else {
                    const NamedTemporaryOnly named(route == std::string("named temporary"));
                    ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "pass", quiet, options))
                        << what;
                }
                const std::string encrypted = ReadFile(dir / "enc");
                if (!armor) {
                    EXPECT_EQ(encrypted.rfind("age-encryption.org/v1\n-> scrypt ", 0), 0U) << what;
                }
                fs::remove(dir / "back");
                ASSERT_TRUE(DecryptFile(dir / "enc", dir / "back", "pass", quiet)) << what;
                EXPECT_EQ(ReadFile(dir / "back"), data) << what;
            }
        }
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"back", "enc", "fifo", "in", "key.txt"}));
}

// A source cut short while its chunks are being sealed or opened no longer makes one
// file: the run fails and leaves nothing behind, rather than keep a mix of what it held
// before and after.
TEST_F(AgeRoundTrip, ASourceCutShortWhileReadFailsAndLeavesNoFile) {
    // Cuts the source to nothing at the first report, while the run is reading it.
    class CuttingProgress final : public CryptMod::ProgressReporter {
    public:
        explicit CuttingProgress(fs::path source) : source_(std::move(source)) {}
        void Report(std::uint64_t, std::uint64_t) override {
            if (!cut_) {
                fs::resize_file(source_, 0);
                cut_ = true;
            }
        }
        bool StopRequested() override { return false; }

    private:
        const fs::path source_;
        bool cut_ = false;
    };
    const std::string data = SampleBytes(32 * 1024 * KiB, 6);
    for (const bool encrypting : {true, false}) {
        WriteFile(dir / "in", data);
        if (!encrypting) {
            ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "", quiet, ToKey(false)));
            fs::rename(dir / "enc", dir / "in");
        }
        CuttingProgress cutting(dir / "in");
        const CryptMod::Result result =
            encrypting ? EncryptFile(dir / "in", dir / "out", "", cutting, ToKey(false))
                       : DecryptFile(dir / "in", dir / "out", "", cutting, WithKey());
        ASSERT_FALSE(result) << encrypting;
        EXPECT_EQ(result.cause(), Cause::SourceChanged) << encrypting;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "key.txt"})) << encrypting;
    }
}

// Chunks are opened side by side, blocks of them at once, yet the first bad one is named
// (12 ends one block, 13 begins the next), and a chunk marked last with more after it
// is told from a damaged one.
TEST_F(AgeRoundTrip, TheFirstBadChunkOfALargeFileIsNamed) {
    constexpr std::size_t Sealed = 64 * KiB + 16;
    WriteFile(dir / "in", SampleBytes(40 * 64 * KiB + 9, 7));
    ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "", quiet, ToKey(false)));
    const std::string file = ReadFile(dir / "enc");
    const std::size_t payload = file.find('\n', file.find("\n---")) + 1 + 16;
    const auto chunk = [&](std::size_t number) { return payload + (number - 1) * Sealed; };
    const struct {
        const char* name;
        std::string bytes;
        Cause cause;
        std::uint64_t position;
    } cases[] = {
        {"chunks 13 and 12 damaged",
         [&] {
             std::string damaged = file;
             damaged[chunk(13) + 5] ^= 1;
             damaged[chunk(12) + 100] ^= 1;
             return damaged;
         }(),
         Cause::AgeChunkDamaged, 12},
        // Made below: chunk 20, the last one of its file, with more bytes after it
        // (named by the chunks before it, as the format's reader does).
        {"a last chunk with more after it", std::string(), Cause::AgeTrailingData, 19},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        if (bytes.empty()) {
            WriteFile(dir / "short", SampleBytes(20 * 64 * KiB, 7));
            fs::remove(dir / "short.age");
            ASSERT_TRUE(EncryptFile(dir / "short", dir / "short.age", "", quiet, ToKey(false)));
            bytes = ReadFile(dir / "short.age") + std::string(Sealed * 5, 'x');
        }
        WriteFile(dir / "bad", bytes);
        fs::remove(dir / "back");
        const CryptMod::Result result =
            DecryptFile(dir / "bad", dir / "back", "", quiet, WithKey());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.cause(), c.cause) << c.name;
        EXPECT_EQ(result.failure().position, c.position) << c.name;
        EXPECT_FALSE(fs::exists(dir / "back")) << c.name;
    }
}

// Whitespace before an armored file, and empty lines before digit lines, may be longer
// than a whole read of the run: the file is still recognised and opens, read from a
// file or from a pipe, which cannot be read twice.
TEST_F(AgeRoundTrip, FilesBehindMoreWhitespaceThanOneReadOpen) {
    const std::string data = SampleBytes(70 * KiB, 4);
    WriteFile(dir / "in", data);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EncryptOptions digitLines;
    digitLines.files.replaceTarget = true;
    const struct {
        const char* name;
        EncryptOptions options;
        std::string_view password;
        DecryptOptions decrypt;
        std::string_view unit; // repeated in front of the file
        bool pipe;
    } cases[] = {
        {"armored age", ToKey(true), "", WithKey(), "\n\r  \t\n", false},
        {"armored age", ToKey(true), "", WithKey(), "\n\r \t", false},
        {"armored age through a pipe", ToKey(true), "", WithKey(), "\n\r \t", true},
        {"digit lines", digitLines, "пароль", {}, "\r\n", false},
        {"digit lines through a pipe", digitLines, "пароль", {}, "\r\n", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", c.password, quiet, c.options)) << c.name;
        std::string padded;
        while (padded.size() < 3 * 1024 * KiB) {
            padded += c.unit;
        }
        WriteFile(dir / "padded", padded + ReadFile(dir / "enc"));
        EXPECT_EQ(CryptMod::DetectFileFormat(dir / "padded"),
                  c.unit == "\r\n" ? CryptMod::DetectedFormat::DigitLines
                                   : CryptMod::DetectedFormat::AgeArmored)
            << c.name;
        fs::remove(dir / "back");
        std::optional<PipeWriter> writer;
        if (c.pipe) {
            writer.emplace(dir / "fifo", ReadFile(dir / "padded"));
        }
        const CryptMod::Result result = DecryptFile(dir / (c.pipe ? "fifo" : "padded"),
                                                    dir / "back", c.password, quiet, c.decrypt);
        ASSERT_TRUE(result) << c.name << ": " << CryptMod::Describe(result.failure());
        EXPECT_EQ(ReadFile(dir / "back"), data) << c.name;
    }
}

// A damaged line behind that much whitespace is named by its number in the whole file,
// whether the whitespace was read or a pipe's was dropped on the way.
TEST_F(AgeRoundTrip, LinesBehindMuchWhitespaceKeepTheirNumbers) {
    WriteFile(dir / "in", SampleBytes(10 * KiB, 5));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EncryptOptions digitLines;
    const struct {
        const char* name;
        EncryptOptions options;
        std::string_view password;
        DecryptOptions decrypt;
        std::string_view unit;  // repeated in front of the file, 3 line ends each
        std::uint64_t expected; // the failure's line: that of the second line of the file
        Cause cause;
    } cases[] = {
        // The armor counts LF only; a lone CR does not end its lines.
        {"armored age", ToKey(true), "", WithKey(), "\n\r \t\r\n\r\r\n", 3 * 262144 + 2,
         Cause::AgeArmor},
        {"digit lines",
         digitLines,
         "пароль",
         {},
         "\r\n\r\r\n",
         3 * 262144 + 2,
         Cause::NotDigitLine},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "enc");
        ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", c.password, quiet, c.options)) << c.name;
        std::string file = ReadFile(dir / "enc");
        file.insert(file.find('\n') + 1, "?"); // the second line
        std::string padded;
        for (int i = 0; i < 262144; ++i) {
            padded += c.unit;
        }
        WriteFile(dir / "padded", padded + file);
        for (const bool pipe : {false, true}) {
            std::optional<PipeWriter> writer;
            if (pipe) {
                writer.emplace(dir / "fifo", ReadFile(dir / "padded"));
            }
            fs::remove(dir / "back");
            const CryptMod::Result result = DecryptFile(dir / (pipe ? "fifo" : "padded"),
                                                        dir / "back", c.password, quiet, c.decrypt);
            ASSERT_FALSE(result) << c.name << pipe;
            EXPECT_EQ(result.failure().cause, c.cause) << c.name << pipe;
            EXPECT_EQ(result.failure().position, c.expected) << c.name << pipe;
        }
    }
}

// The age format end to end through the file routines: round trips of sizes around
// the chunk and block edges, binary and armored, with keys and with a passphrase;
// options that cannot make a file; progress and stops.
#include "TestSupport.h"
#include "cipher/FileCipher.h"
#include "cipher/FormatDetection.h"
#include "cipher/age/AgeKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace testing_support;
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
    RecordingMessageBoxes messages;
    CryptMod::NullProgress quiet;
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
    EXPECT_TRUE(messages.shown.empty());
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
    EXPECT_TRUE(messages.shown.empty());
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

    const std::string frame = "Ошибка при декодировании файла!\r\n\r\n";
    const struct {
        const char* file;
        const char* password;
        std::vector<fs::path> keys;
        std::string message;
    } cases[] = {
        {"pass.age", "wrong", {}, "Неверный пароль или ключ: файл не расшифрован"},
        {"pass.age", "", {}, "Убедитесь в правильности пароля.\r\n\r\nПароль не задан."},
        {"key.age",
         "",
         {},
         "Файл age зашифрован не паролем, а для открытых ключей: для расшифровки нужен файл "
         "ключа (строка «AGE-SECRET-KEY-1…»)."},
        {"key.age", "", {dir / "other.txt"}, "Неверный пароль или ключ: файл не расшифрован"},
        {"key.age",
         "right",
         {},
         "Файл age зашифрован не паролем, а для открытых ключей: для расшифровки нужен файл "
         "ключа (строка «AGE-SECRET-KEY-1…»)."},
        {"pass.age",
         "",
         {dir / "key.txt"},
         "Файл age зашифрован паролем, а не для ключа: для расшифровки нужен пароль."},
        {"key.age",
         "",
         {dir / "missing.txt"},
         "Не удается прочитать файл ключа «" + (dir / "missing.txt").string() +
             "»: файл или папка не найдены."},
        {"key.age",
         "",
         {dir / "in"},
         "Строка 1 файла ключа «" + (dir / "in").string() +
             "» не является ключом age (строкой «AGE-SECRET-KEY-1…»)."},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        EXPECT_FALSE(DecryptFile(dir / c.file, dir / "out", c.password, quiet, {c.keys}))
            << c.message;
        ASSERT_EQ(messages.shown.size(), 1U);
        EXPECT_EQ(messages.shown.front().text, frame + c.message);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(AgeRoundTrip, OptionsThatCannotMakeAFileFailBeforeAnyFileIsCreated) {
    WriteFile(dir / "in", "data");
    const std::string frame = "Ошибка при шифровании файла!\r\n\r\n";
    EncryptOptions badRecipient = ToKey(false);
    badRecipient.recipients.push_back("age1notakey");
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
        std::string message;
    } cases[] = {
        {badRecipient, "", "Получатель 2 не является открытым ключом age (строкой «age1…»)."},
        {tooLow, "pw", "Показатель сложности пароля (scrypt) должен быть от 1 до 22."},
        {tooHigh, "pw", "Показатель сложности пароля (scrypt) должен быть от 1 до 22."},
        {noPassphrase, "", "Пароль не задан."},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        EXPECT_FALSE(EncryptFile(dir / "in", dir / "out", c.password, quiet, c.options));
        ASSERT_EQ(messages.shown.size(), 1U);
        EXPECT_EQ(messages.shown.front().text, frame + c.message);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(AgeRoundTrip, ProgressCountsTheFileReadAndStopsLeaveNothingBehind) {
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

    WriteFile(dir / "out", "earlier result");
    EncryptOptions byPassphrase;
    byPassphrase.format = FileFormat::Age;
    byPassphrase.workFactor = 12;
    byPassphrase.files.replaceTarget = true;
    for (const std::size_t stopAfter : {1, 37, 99}) {
        RecordingProgress stopping(stopAfter);
        EXPECT_FALSE(EncryptFile(dir / "in", dir / "out", "", stopping, ToKey(false)));
        // Stopped while scrypt may still run beside the payload.
        RecordingProgress stoppingWithPassphrase(stopAfter);
        EXPECT_FALSE(
            EncryptFile(dir / "in", dir / "out", "pw", stoppingWithPassphrase, byPassphrase));
        RecordingProgress stoppingDecryption(stopAfter);
        EXPECT_FALSE(DecryptFile(dir / "enc", dir / "out", "", stoppingDecryption, WithKey()));
        EXPECT_EQ(ReadFile(dir / "out"), "earlier result");
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"enc", "in", "key.txt", "out"}));
    EXPECT_TRUE(messages.shown.empty());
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
        EXPECT_FALSE(EncryptFile(dir / "in", dir / "out", "pw", stopEncrypting, byPassphrase));
    });
    StopAfter stopDecrypting(stop);
    const auto decrypting = Timed([&] {
        EXPECT_FALSE(DecryptFile(dir / "enc", dir / "out", "pw", stopDecrypting, decrypt));
    });
    EXPECT_LT(encrypting, stop + (whole - stop) / 2) << "a whole scrypt took " << whole.count();
    EXPECT_LT(decrypting, stop + (whole - stop) / 2) << "a whole scrypt took " << whole.count();
    EXPECT_EQ(ReadFile(dir / "out"), "earlier result");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"enc", "in", "key.txt", "out"}));
    EXPECT_TRUE(messages.shown.empty());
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
    EXPECT_TRUE(messages.shown.empty());
}

// The age format end to end through the file routines: round trips of sizes around
// the chunk and block edges, binary and armored, with keys and with a passphrase;
// options that cannot make a file; progress and stops.
#include "TestSupport.h"
#include "cipher/FileCipher.h"
#include "cipher/FormatDetection.h"
#include "cipher/age/AgeKeys.h"

#include <gtest/gtest.h>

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
        WriteFile(dir / "key.txt", CryptMod::age::IdentityFileText(identity));
    }
    EncryptOptions ToKey(bool armor) const {
        EncryptOptions options;
        options.format = FileFormat::Age;
        options.armor = armor;
        options.recipients = {recipient};
        return options;
    }
    DecryptOptions WithKey() const { return {{dir / "key.txt"}}; }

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
        ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", passphrase, quiet, options));
        ASSERT_TRUE(DecryptFile(dir / "enc", dir / "back", passphrase, quiet));
        EXPECT_EQ(ReadFile(dir / "back"), data);
    }
    EXPECT_TRUE(messages.shown.empty());
}

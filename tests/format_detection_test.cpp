/*
 * Tests that format detection classifies input as binary age, armored age, lines of binary digits,
 * or other. It checks this first on in-memory bytes, then on files on disk, including long runs of
 * leading whitespace, missing paths and a directory. Last, it checks that OpensOnlyWithKeys
 * accepts age files with headers too large for a small read, and rejects passphrase files.
 */
#include "TestSupport.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FormatDetection.h"

#include <gtest/gtest.h>

using namespace testing_support;
using CryptMod::DetectedFormat;
using CryptMod::DetectFileFormat;
using CryptMod::DetectFormat;

// Per the cases, a digit line holds seven to nine characters, each 0 or 1, and must end in \r or
// \n. Leading blank lines are allowed, but an unterminated or truncated marker gives Other.
TEST(FormatDetection, JudgesFirstBytes) {
    const std::string spaces(200, ' ');
    const struct {
        std::string bytes;
        DetectedFormat expected;
    } cases[] = {
        {"age-encryption.org/v1\n-> X25519 abc\n", DetectedFormat::AgeBinary},
        {"age-encryption.org/v2\n", DetectedFormat::AgeBinary}, // the reader names the version
        {"age-encryption.org", DetectedFormat::Other},
        {"-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n", DetectedFormat::AgeArmored},
        {" \r\n\t" + spaces + "-----BEGIN AGE ENCRYPTED FILE-----\r\n", DetectedFormat::AgeArmored},
        {"-----BEGIN AGE ENCRYPTED FILE", DetectedFormat::Other},
        {"-----BEGIN PGP MESSAGE-----\n", DetectedFormat::Other},
        {"0111100\r\n00000000\r\n", DetectedFormat::DigitLines},
        {"\r\n\r\n011110011\n", DetectedFormat::DigitLines},
        {"0111100\r", DetectedFormat::DigitLines},
        {"0111100", DetectedFormat::Other},        // a line not yet ended
        {"011110\r\n", DetectedFormat::Other},     // six digits
        {"0111100111\r\n", DetectedFormat::Other}, // ten digits
        {"01111002\r\n", DetectedFormat::Other},
        {"", DetectedFormat::Other},
        {std::string("\0\xff\x01", 3), DetectedFormat::Other},
    };
    for (const auto& [bytes, expected] : cases) {
        // Streaming the input into the failure message shows which case failed.
        EXPECT_EQ(DetectFormat(bytes), expected) << bytes;
    }
}

// Five of the cases in this test write a file and pass its path to DetectFileFormat.
TEST(FormatDetection, ReadsTheFileOrSaysOther) {
    TempDir dir;
    WriteFile(dir / "lines.txt", "0111100\r\n00000000\r\n");
    EXPECT_EQ(DetectFileFormat(dir / "lines.txt"), DetectedFormat::DigitLines);
    EXPECT_EQ(DetectFileFormat(DataFile("two-bytes-empty-lines.key-A.txt")),
              DetectedFormat::DigitLines);
    WriteFile(dir / "armored.age", "-----BEGIN AGE ENCRYPTED FILE-----\n");
    EXPECT_EQ(DetectFileFormat(dir / "armored.age"), DetectedFormat::AgeArmored);
    // Past leading whitespace however long it is, keeping what it allows.
    const std::string armor = "-----BEGIN AGE ENCRYPTED FILE-----\n";
    // Before digit lines only line breaks may lead: a single leading space among 300,000 newlines
    // turns the verdict into Other. Whitespace alone also gives Other.
    const std::pair<std::string, DetectedFormat> afterWhitespace[] = {
        {std::string(1100, '\n') + armor, DetectedFormat::AgeArmored},
        {std::string(200'000, ' ') + "\r\n\t" + armor, DetectedFormat::AgeArmored},
        {std::string(300'000, '\n') + "\r0111100\r\n", DetectedFormat::DigitLines},
        {std::string(300'000, '\n') + " 0111100\r\n", DetectedFormat::Other},
        {std::string(300'000, '\n'), DetectedFormat::Other},
    };
    for (const auto& [bytes, expected] : afterWhitespace) {
        WriteFile(dir / "spaced", bytes);
        EXPECT_EQ(DetectFileFormat(dir / "spaced"), expected) << bytes.size();
    }
    // A missing file and a directory both give Other instead of failing.
    EXPECT_EQ(DetectFileFormat(dir / "missing"), DetectedFormat::Other);
    EXPECT_EQ(DetectFileFormat(dir.path()), DetectedFormat::Other);
}

TEST(FormatDetection, KeysOnlyIsJudgedFromTheWholeHeader) {
    TempDir dir;
    WriteFile(dir / "in", "data");
    CryptMod::NullProgress quiet;
    // A thousand recipients make a header of some 100 KB, binary and armored.
    CryptMod::EncryptOptions toKeys;
    toKeys.format = CryptMod::FileFormat::Age;
    // EncryptFile accepts the same recipient repeated a thousand times, which is enough to inflate
    // the header.
    toKeys.recipients.assign(1000, CryptMod::age::GenerateIdentity().recipient);
    for (const bool armor : {false, true}) {
        toKeys.armor = armor;
        const fs::path file = dir / (armor ? "keys-armored.age" : "keys.age");
        ASSERT_TRUE(CryptMod::EncryptFile(dir / "in", file, "", quiet, toKeys));
        // Each file exceeds 64 KiB, so a verdict taken from only the first 64 KiB would not see
        // the whole header.
        ASSERT_GT(fs::file_size(file), 64U * 1024);
        EXPECT_TRUE(CryptMod::OpensOnlyWithKeys(file)) << file;
    }
    EXPECT_TRUE(CryptMod::OpensOnlyWithKeys(DataFile("age/armor-after-empty-lines.key.age")));
    // Each of these three files must be judged not keys-only.
    for (const char* name : {"hello.pass.age", "hello-armored.pass.age", "header-cut.key.age"}) {
        EXPECT_FALSE(CryptMod::OpensOnlyWithKeys(DataFile(std::string("age/") + name))) << name;
    }
}

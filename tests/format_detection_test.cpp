#include "TestSupport.h"
#include "cipher/FormatDetection.h"

#include <gtest/gtest.h>

using namespace testing_support;
using CryptMod::DetectedFormat;
using CryptMod::DetectFileFormat;
using CryptMod::DetectFormat;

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
        EXPECT_EQ(DetectFormat(bytes), expected) << bytes;
    }
}

TEST(FormatDetection, ReadsTheFileOrSaysOther) {
    TempDir dir;
    WriteFile(dir / "lines.txt", "0111100\r\n00000000\r\n");
    EXPECT_EQ(DetectFileFormat(dir / "lines.txt"), DetectedFormat::DigitLines);
    EXPECT_EQ(DetectFileFormat(DataFile("two-bytes-empty-lines.key-A.txt")),
              DetectedFormat::DigitLines);
    WriteFile(dir / "armored.age", "-----BEGIN AGE ENCRYPTED FILE-----\n");
    EXPECT_EQ(DetectFileFormat(dir / "armored.age"), DetectedFormat::AgeArmored);
    EXPECT_EQ(DetectFileFormat(dir / "missing"), DetectedFormat::Other);
    EXPECT_EQ(DetectFileFormat(dir.path()), DetectedFormat::Other);
}

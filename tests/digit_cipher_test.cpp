/*
 * Checks the digit cipher and a Windows-1251 conversion. Judging by the worked cases, a byte and
 * the password's first character are each raised by 100 and written in binary by IntToBin. The
 * password's digits are left-aligned to the byte's length and combined with it, giving 1 where the
 * digits differ. DecryptChar must undo this for every byte and password code. ToWindows1251 turns
 * UTF-8 into code page bytes or reports where it stopped, and Windows1251ToUtf8 goes back.
 */
#include "cipher/digits/DigitCipher.h"
#include "cipher/digits/Windows1251.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace CryptMod;

namespace {

// Wraps one code from 0 to 255 in a one-character string, the form both the cipher functions and
// the conversion take.
std::string Byte(int code) {
    return std::string(1, static_cast<char>(code));
}

} // namespace

// A negative value gives "0", the same as zero; 32767, the largest int16, needs fifteen digits.
TEST(IntToBin, WritesDigitsWithoutLeadingZeros) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {0, "0"},           {1, "1"},          {5, "101"},        {100, "1100100"},
        {127, "1111111"},   {128, "10000000"}, {255, "11111111"}, {256, "100000000"},
        {355, "101100011"}, {-1, "0"},         {-32768, "0"},     {32767, "111111111111111"},
    };
    for (const auto& [value, digits] : cases) {
        EXPECT_EQ(IntToBin(value), digits) << value;
    }
}

// Going by the cases, a non-digit adds nothing ("1x1" gives 5), and a digit above 1 counts that
// many times its place ("20" gives 2 × 2 = 4).
TEST(BinToInt, WeighsEachCharacterByItsDecimalValue) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0},
        {"0", 0},
        {"0001010", 10},
        {"1x1", 5},
        {"20", 4},
        {"101100011", 355},
        {"1111111111111111111111111111111", 2147483647},
    };
    for (const auto& [digits, value] : cases) {
        EXPECT_EQ(BinToInt(digits), value) << digits;
    }
}

// A 1 followed by 31 digits is 2^31, one past the largest int32, so it throws. Leading zeros add
// no value, so 2000 of them before "11" still give 3.
TEST(BinToInt, OverflowsBeyondThirtyTwoBits) {
    EXPECT_THROW(BinToInt("10000000000000000000000000000000"), std::overflow_error);
    EXPECT_THROW(BinToInt(std::string(2000, '1')), std::overflow_error);
    EXPECT_EQ(BinToInt(std::string(2000, '0') + "11"), 3);
}

TEST(EncryptChar, LineLengthFollowsTheSourceByteWhateverThePassword) {
    for (int key = 0; key < 256; ++key) {
        for (int data = 0; data < 256; ++data) {
            // The line is as long as the byte plus 100 in binary: 27 + 100 = 127 fits in seven
            // digits, 28 + 100 = 128 needs eight, 155 + 100 = 255 is the last eight-digit value
            // and 156 + 100 = 256 needs nine.
            const std::size_t expected = data <= 27 ? 7 : data <= 155 ? 8 : 9;
            ASSERT_EQ(EncryptChar(Byte(data), Byte(key)).size(), expected) << data << "/" << key;
        }
    }
}

TEST(EncryptChar, KnownLines) {
    // 10 + 100 = 1101110; "A" + 100 = 10100101, longer, so only its first seven digits
    // 1010010 take part: the digits are aligned at the left.
    EXPECT_EQ(EncryptChar(Byte(10), "A"), "0111100");
    // 65 is the code of "A", so both sides become 165 = 10100101, and with no digit differing the
    // line is all zeros.
    EXPECT_EQ(EncryptChar(Byte(65), "A"), "00000000");
    // 200 + 100 = 100101100; code 0 + 100 = 1100100 padded to 001100100.
    EXPECT_EQ(EncryptChar(Byte(200), Byte(0)), "101001000");
    // Only the first character of each argument counts.
    EXPECT_EQ(EncryptChar("\nxyz", "ABC"), "0111100");
}

TEST(EncryptChar, EmptyArgumentsAreInvalid) {
    EXPECT_THROW(EncryptChar("", "A"), std::invalid_argument);
    EXPECT_THROW(EncryptChar("A", ""), std::invalid_argument);
}

// All 256 × 256 pairs are covered, including keys whose digits are longer or shorter than the
// line.
TEST(DecryptChar, RoundTripsEveryByteUnderEveryPasswordCode) {
    for (int key = 0; key < 256; ++key) {
        for (int data = 0; data < 256; ++data) {
            ASSERT_EQ(DecryptChar(EncryptChar(Byte(data), Byte(key)), Byte(key)), Byte(data))
                << data << "/" << key;
        }
    }
}

TEST(DecryptChar, RejectsLinesOutsideTheByteRange) {
    // 101011010 under "A" (first nine digits 010100101) gives 111111111 = 511.
    EXPECT_THROW(DecryptChar("101011010", "A"), std::invalid_argument);
    EXPECT_THROW(DecryptChar("1100100", Byte(0)), std::invalid_argument); // 0 - 100
    // An empty password is refused here too, as it is in EncryptChar.
    EXPECT_THROW(DecryptChar("0111100", ""), std::invalid_argument);
}

TEST(Windows1251, ConvertsCyrillicAndSymbols) {
    // Each Cyrillic letter takes two bytes in UTF-8 and becomes one code page byte, so six letters
    // give six codes; ASCII passes unchanged, and empty input converts without error.
    EXPECT_EQ(ToWindows1251("Пароль").codes, "\xCF\xE0\xF0\xEE\xEB\xFC");
    EXPECT_EQ(ToWindows1251("ЁёЇїЎў№€«»").codes, "\xA8\xB8\xAF\xBF\xA1\xA2\xB9\x88\xAB\xBB");
    EXPECT_EQ(ToWindows1251("abc 123").codes, "abc 123");
    EXPECT_TRUE(ToWindows1251("").ok());
}

TEST(Windows1251, RoundTripsAllCodes) {
    // Every one of the 256 codes has a character, so converting it to UTF-8 and back must give the
    // same single byte.
    for (int code = 0; code < 256; ++code) {
        const std::string utf8 = Windows1251ToUtf8(Byte(code));
        const CodePageText converted = ToWindows1251(utf8);
        ASSERT_TRUE(converted.ok()) << code;
        EXPECT_EQ(converted.codes, Byte(code));
    }
    EXPECT_EQ(Windows1251ToUtf8("\xCF\xE0\xF0\xEE\xEB\xFC"), "Пароль");
}

TEST(Windows1251, RejectsWhatItCannotRepresentInsteadOfGuessing) {
    // The index counts characters, not bytes: "ключ" takes eight bytes, yet the emoji after it is
    // at index 4. On failure the codes come back empty, not partly converted.
    const std::pair<const char*, std::size_t> cases[] = {
        {"ab中", 2},                 // a Chinese character
        {"é", 0},                    // Latin-1, but not in the Russian code page
        {"ключ\xF0\x9F\x94\x91", 4}, // an emoji
        {"x\xC3", 1},                // UTF-8 cut short
        {"\xC0\xAF", 0},             // overlong form of "/"
        {"\xED\xA0\x80", 0},         // a surrogate
    };
    for (const auto& [text, index] : cases) {
        const CodePageText converted = ToWindows1251(text);
        ASSERT_FALSE(converted.ok()) << text;
        EXPECT_EQ(*converted.badIndex, index) << text;
        EXPECT_TRUE(converted.codes.empty());
    }
}

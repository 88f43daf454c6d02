// Bech32 with the BIP 173 test strings, and the age key strings built on it.
#include "cipher/age/AgeKeys.h"
#include "cipher/age/Bech32.h"
#include "cipher/age/Identities.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace CryptMod::age;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

TEST(Bech32, ValidStringsDecodeAndEncodeBack) {
    for (const char* text :
         {"A12UEL5L", "a12uel5l",
          "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5t"
          "gs",
          "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
          "11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqc824"
          "7j",
          "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w", "?1ezyfcl"}) {
        const auto decoded = DecodeBech32(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(EncodeBech32(decoded->hrp, decoded->words), Lower(text));
    }
}

TEST(Bech32, InvalidStringsAreRefused) {
    for (const std::string& text : {
             std::string("\x20") + "1nwldj5", // HRP character out of range
             std::string("\x7f") + "1axkwrx", // HRP character out of range
             std::string("\x80") + "1eym55h", // HRP character out of range
             std::string("an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcluded"
                         "charactersbio1569pvx"), // HRP too long
             std::string("pzry9x0s0muk"),         // no separator
             std::string("1pzry9x0s0muk"),        // empty HRP
             std::string("x1b4n0q5v"),            // invalid data character
             std::string("li1dgmt3"),             // checksum too short
             std::string("de1lg7wt") + "\xff",    // invalid character in checksum
             std::string("A1G7SGD8"),             // checksum over the upper-case HRP
             std::string("10a06t8"),              // empty HRP
             std::string("1qzzfhee"),             // empty HRP
             std::string("A12uEL5L"),             // mixed case
         }) {
        EXPECT_FALSE(DecodeBech32(text)) << text;
    }
}

TEST(Bech32, WordsAndBytesRoundTripAndPaddingMustBeZero) {
    const Bech32Words bytes = {0x00, 0xff, 0x42, 0x10, 0x99};
    const auto words = BytesToWords(bytes.data(), bytes.size());
    EXPECT_EQ(words.size(), 8U);
    EXPECT_EQ(WordsToBytes(words), bytes);
    EXPECT_FALSE(WordsToBytes({0x1f}));       // five bits: more padding than allowed
    EXPECT_FALSE(WordsToBytes({0x1f, 0x01})); // padding bit set
}

TEST(AgeKeys, IdentityGivesItsRecipient) {
    // The example key pair of the format's description: the identity is 32 bytes 0x42.
    X25519Identity identity;
    ASSERT_TRUE(ParseIdentity(
        "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX", identity));
    EXPECT_EQ(identity.secret.data()[0], 0x42);
    EXPECT_EQ(RecipientKey("age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj"),
              identity.publicKey);

    const GeneratedIdentity generated = GenerateIdentity();
    ASSERT_TRUE(ParseIdentity(generated.secretKey, identity));
    EXPECT_EQ(RecipientKey(generated.recipient), identity.publicKey);
    EXPECT_EQ(generated.secretKey.rfind("AGE-SECRET-KEY-1", 0), 0U);
    const std::string file(IdentityFileText(generated).view());
    EXPECT_NE(file.find("# public key: " + generated.recipient + "\n"), std::string::npos);
    EXPECT_NE(file.find("\n" + generated.secretKey + "\n"), std::string::npos);
}

TEST(AgeKeys, RecipientStrings) {
    const std::string good = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";
    EXPECT_TRUE(IsRecipient(good));
    for (const std::string& bad :
         {std::string("age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwk"),
          std::string("age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73eq"),
          std::string("AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX"),
          std::string(""), std::string("age1"), std::string(" ") + good}) {
        EXPECT_FALSE(IsRecipient(bad)) << bad;
    }
}

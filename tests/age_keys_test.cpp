// Bech32 with the BIP 173 test strings, the age key strings built on it, and SSH public
// keys as recipients.
#include "cipher/age/AgeKeys.h"
#include "cipher/age/Bech32.h"
#include "cipher/age/Identities.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/RecipientsFile.h"
#include "cipher/age/SshKeys.h"

#include "TestSupport.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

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

// SSH public keys as recipients: authorized_keys lines, with or without a comment, of the
// two types the age format has stanzas for, and what is wrong with the others.
TEST(AgeKeys, SshRecipientLines) {
    const auto line = [](const char* file) {
        const std::string text = testing_support::ReadFile(testing_support::DataFile(file));
        return text.substr(0, text.find('\n'));
    };
    const std::string ed25519 = line("age/ssh-ed25519.key.pub");
    const std::string rsa = line("age/ssh-rsa.key.pub");
    const std::string ed25519Key = ed25519.substr(0, ed25519.rfind(' '));
    const std::string ed25519Base64 = ed25519Key.substr(ed25519Key.find(' ') + 1);
    const struct {
        std::string text;
        std::optional<CryptMod::Cause> cause;
        std::string named = {};
    } cases[] = {
        {ed25519, std::nullopt},
        {ed25519Key, std::nullopt},
        {"ssh-ed25519\t" + ed25519Base64 + "   a comment with spaces", std::nullopt},
        {rsa, std::nullopt},
        {"ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQDE3ah0o+G6Lzo4UZfudsWFitVe0gOc46L15aeyhBFkaBAm02QvZ"
         "EMj3+1q5DgmrfIlYEbfPEgcA1W7lUeJXvF8iHnB+qv+a2zqP5fRfzY/rmxsIgHxCMiUgSlFbwDYYtGJPZz9nUZfL"
         "x+ccmtyQtsBlsMH7sSONCTwVHLKE30Tlw== x",
         CryptMod::Cause::RecipientRsaSize, "1024"},
        {"ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBD0YNuxsGMj7f0EYj"
         "LwfMwA4R4o5mE7/LOf2EWRsbtj2RKEZXWKMFNx+ftOmfpgjAy7boFqFewIhU6ip43U6sXc= x",
         CryptMod::Cause::RecipientSshType, "ecdsa-sha2-nistp256"},
        // The type written before the key is not the key's own.
        {"ssh-rsa " + ed25519Base64, CryptMod::Cause::RecipientSshKey},
        // Cut short, not base64, no key at all.
        {"ssh-ed25519 " + ed25519Base64.substr(0, ed25519Base64.size() - 4),
         CryptMod::Cause::RecipientSshKey},
        {"ssh-ed25519 !!!!", CryptMod::Cause::RecipientSshKey},
        {"ssh-ed25519  ", CryptMod::Cause::RecipientSshKey},
        // A type with a control character is a damaged key, not one of another type.
        {"ssh-ed25\x03"
         "19 " +
             ed25519Base64,
         CryptMod::Cause::RecipientSshKey},
        // A private key where its public half belongs has words of its own, as an age
        // secret key has.
        {"-----BEGIN OPENSSH PRIVATE KEY-----", CryptMod::Cause::RecipientSshPrivateKey},
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA",
         CryptMod::Cause::RecipientSshPrivateKey},
        // authorized_keys lines with options before the key: age refuses them too.
        {"from=\"10.0.0.1\" " + ed25519, CryptMod::Cause::RecipientSshOptions},
        {"no-pty,command=\"echo two words\" " + rsa, CryptMod::Cause::RecipientSshOptions},
    };
    for (const auto& c : cases) {
        const auto problem = RecipientProblem(c.text);
        EXPECT_EQ(problem ? std::optional(problem->cause) : std::nullopt, c.cause) << c.text;
        if (problem) {
            EXPECT_EQ(problem->text, c.named) << c.text;
        }
    }
    // Written back as the type and the key, without the comment.
    SshPublicKey key;
    ASSERT_FALSE(ParseSshRecipient(ed25519, key));
    EXPECT_EQ(SshRecipientText(key), ed25519Key);
}

// An identity file is read whole up to a limit far above any file of keys, as age reads
// it: a key after a mebibyte of comments is found; a larger file is said to be too large,
// never to hold no key.
TEST(AgeKeys, IdentityFilesAreReadWholeUpToTheirLimit) {
    const testing_support::TempDir dir;
    const GeneratedIdentity generated = GenerateIdentity();
    const std::string comment = "# " + std::string(97, 'c') + "\n";
    std::string comments;
    while (comments.size() <= 2 * 1024 * 1024) {
        comments += comment;
    }
    testing_support::WriteFile(dir / "long", comments + generated.secretKey + "\n");
    std::string tooLarge = comments;
    while (tooLarge.size() <= MaxIdentityFileSize) {
        tooLarge += comments;
    }
    testing_support::WriteFile(dir / "too-large", tooLarge + generated.secretKey + "\n");
    CryptMod::NullProgress quiet;

    IdentitySet identities;
    const auto read = LoadIdentities({dir / "long"}, {}, identities, quiet);
    ASSERT_FALSE(read) << CryptMod::Describe(*read);
    ASSERT_EQ(identities.x25519.size(), 1u);
    EXPECT_EQ(RecipientText(identities.x25519.front().publicKey), generated.recipient);

    IdentitySet none;
    const auto refused = LoadIdentities({dir / "too-large"}, {}, none, quiet);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->cause, CryptMod::Cause::IdentityFileTooLarge);
    EXPECT_EQ(refused->path, dir / "too-large");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long", "too-large"}));
}

TEST(AgeKeys, ANewKeyIsPrivateAndItsPublicFileReadableByAll) {
    const testing_support::TempDir dir;
    CryptMod::age::NewIdentityOptions options;
    options.writePublicFile = true;
    // The user's umask still takes from the public file what it takes from any other.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        const std::filesystem::path key = dir / ("key-" + std::to_string(mask) + ".txt");
        const mode_t before = ::umask(mask);
        const bool made = static_cast<bool>(CryptMod::age::WriteNewIdentity(
            key, [](const std::string&) { return 0; }, options));
        ::umask(before);
        ASSERT_TRUE(made) << mask;
        struct stat secret {};
        struct stat shared {};
        ASSERT_EQ(::stat(key.c_str(), &secret), 0);
        ASSERT_EQ(::stat((key.string() + ".pub").c_str(), &shared), 0);
        EXPECT_EQ(secret.st_mode & 0777, 0600U) << std::oct << mask;
        EXPECT_EQ(shared.st_mode & 0777, 0644U & ~mask) << std::oct << mask;
    }
}

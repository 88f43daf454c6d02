// Reading age files: the good files age writes (keys, SSH keys, passphrase, armor), and a table
// of damaged files, one fault each, every one failing with its own cause while an
// existing target stays as it was and no other file appears. The files and how each
// was damaged: tests/data/age/make_fixtures.py.
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

using namespace testing_support;
using CryptMod::Cause;
using CryptMod::DecryptFile;
using CryptMod::DecryptOptions;

namespace {

const std::string Passphrase = "Ключ-✓";

// The plaintext of every fixture.
std::string Plain(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    }
    return bytes;
}

fs::path AgeFile(const std::string& name) {
    return DataFile("age/" + name);
}

// Both may replace the target: the cases here keep an earlier result there on purpose.
DecryptOptions WithKey() {
    DecryptOptions options;
    options.identityFiles = {AgeFile("key.txt"), AgeFile("ssh-ed25519.key"),
                             AgeFile("ssh-rsa.key")};
    options.files.replaceTarget = true;
    return options;
}
DecryptOptions WithPassphrase() {
    DecryptOptions options;
    options.files.replaceTarget = true;
    return options;
}

class AgeFixtures : public ::testing::Test {
protected:
    TempDir dir;
    CryptMod::NullProgress quiet;
};

} // namespace

TEST_F(AgeFixtures, FilesAgeWroteOpenWithTheKey) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"hello.key.age", 5},
        {"hello-armored.key.age", 5},
        {"two-chunks.key.age", 65537},
        // The armored one with whitespace of every kind around it, and with more empty
        // lines before it than a first glance takes in.
        {"armor-whitespace-outside.key.age", 5},
        {"armor-after-empty-lines.key.age", 5},
        {"hello-ssh-ed25519.key.age", 5},
        {"hello-ssh-rsa.key.age", 5}};
    for (const auto& [name, size] : cases) {
        ASSERT_TRUE(DecryptFile(AgeFile(name), dir / "out", "", quiet, WithKey())) << name;
        EXPECT_EQ(ReadFile(dir / "out"), Plain(size)) << name;
    }
}

// Each costs an scrypt of work factor 18, the only one age writes (a quarter GiB and
// about half a second).
TEST_F(AgeFixtures, FilesAgeWroteOpenWithThePassphrase) {
    for (const char* name : {"hello.pass.age", "hello-armored.pass.age"}) {
        ASSERT_TRUE(DecryptFile(AgeFile(name), dir / "out", Passphrase, quiet, WithPassphrase()))
            << name;
        EXPECT_EQ(ReadFile(dir / "out"), Plain(5)) << name;
    }
}

TEST_F(AgeFixtures, DamagedFilesSayWhatIsWrongAndWriteNothing) {
    const struct {
        const char* file;
        Cause cause;
        std::uint64_t position = 0;    // the chunk, line, nonce bytes or work factor named
        std::string_view written = {}; // the work factor as the file writes it
    } cases[] = {
        {"not-age.key.age", Cause::NotAgeFile},
        {"version-v2.key.age", Cause::AgeVersion},
        {"header-line-broken.key.age", Cause::AgeHeader},
        {"header-cut.key.age", Cause::AgeHeaderCut},
        {"header-base64-noncanonical.key.age", Cause::AgeHeaderBase64},
        {"header-mac-flipped.key.age", Cause::AgeHeaderMac},
        {"header-other-stanza-flipped.key.age", Cause::AgeHeaderMac},
        {"two-scrypt-stanzas.pass.age", Cause::AgeScryptNotAlone},
        {"work-factor-23.pass.age", Cause::AgeWorkFactor, 23, "23"},
        {"work-factor-long.pass.age", Cause::AgeWorkFactor, UINT64_MAX,
         "1000000000000000000000000"},
        {"x25519-share-low-order.key.age", Cause::AgeZeroSecret},
        {"nonce-missing.key.age", Cause::AgeNonceCut, 0},
        {"nonce-short.key.age", Cause::AgeNonceCut, 10},
        {"payload-missing.key.age", Cause::AgePayloadCut},
        {"chunk-1-flipped.key.age", Cause::AgeChunkDamaged, 1},
        {"last-chunk-flipped.key.age", Cause::AgeLastChunkDamaged, 2},
        {"cut-inside-chunk-2.key.age", Cause::AgeChunkCut, 2},
        {"last-chunk-missing.key.age", Cause::AgeLastChunkMissing, 1},
        {"data-after-last-chunk.key.age", Cause::AgeTrailingData, 1},
        {"armor-short-line.key.age", Cause::AgeArmor, 3},
        {"armor-end-missing.key.age", Cause::AgeArmorCut},
        // Stanzas for SSH keys: the stanza type is named.
        {"ssh-ed25519-body-short.key.age", Cause::AgeStanzaBody, 0, "ssh-ed25519"},
        {"ssh-rsa-body-short.key.age", Cause::AgeStanzaBody, 0, "ssh-rsa"},
        {"ssh-ed25519-share-low-order.key.age", Cause::AgeZeroSecret, 0, "ssh-ed25519"},
        {"ssh-ed25519-other-key-my-tag.key.age", Cause::AgeSshStanzaDamaged, 0, "ssh-ed25519"},
        {"ssh-rsa-other-key-my-tag.key.age", Cause::AgeSshStanzaDamaged, 0, "ssh-rsa"},
        {"ssh-ed25519-share-missing.key.age", Cause::AgeHeader},
        {"ssh-ed25519-tag-long.key.age", Cause::AgeHeaderBase64},
        {"ssh-rsa-tag-long.key.age", Cause::AgeHeaderBase64},
        // Broken, and of a kind one of the keys given opens (ssh-ed25519.key): refused,
        // though the X25519 stanza after it would open (age refuses it too).
        {"ssh-ed25519-broken-before-x25519.key.age", Cause::AgeHeaderBase64},
    };
    WriteFile(dir / "out", "earlier result");
    for (const auto& c : cases) {
        const std::string name = c.file;
        const bool byPassphrase = name.ends_with(".pass.age");
        const auto started = std::chrono::steady_clock::now();
        const CryptMod::Result result =
            DecryptFile(AgeFile(name), dir / "out", byPassphrase ? Passphrase : "", quiet,
                        byPassphrase ? WithPassphrase() : WithKey());
        // Refused before any scrypt work (at 23 it would take gigabytes and many seconds).
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << name;
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.cause(), c.cause) << name << ": " << CryptMod::Describe(result.failure());
        EXPECT_EQ(result.failure().position, c.position) << name;
        EXPECT_EQ(result.failure().text, c.written) << name;
        EXPECT_EQ(ReadFile(dir / "out"), "earlier result") << name;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"}) << name;
    }
}

// A broken stanza of a kind none of the keys given opens is left for whoever holds such
// a key, as age leaves it: the file opens with the stanza that is the key's. age, given
// the same keys, is the judge.
TEST_F(AgeFixtures, BrokenStanzasOfKindsNoKeyGivenOpensAreLeftAlone) {
    const std::string file = "ssh-ed25519-broken-before-x25519.key.age";
    const struct {
        std::vector<std::string> keys;
        std::optional<Cause> refused;
    } cases[] = {
        {{"key.txt"}, std::nullopt},
        {{"key.txt", "ssh-rsa.key"}, std::nullopt},
        {{"ssh-ed25519.key"}, Cause::AgeHeaderBase64},
    };
    for (const auto& c : cases) {
        const std::string keys = ::testing::PrintToString(c.keys);
        DecryptOptions options;
        std::vector<std::string> age{"/usr/bin/age", "-d", "-o", (dir / "by-age").string()};
        for (const std::string& key : c.keys) {
            options.identityFiles.push_back(AgeFile(key));
            age.insert(age.end(), {"-i", AgeFile(key).string()});
        }
        age.push_back(AgeFile(file).string());
        const CryptMod::Result result = DecryptFile(AgeFile(file), dir / "out", "", quiet, options);
        const ProcessOutcome byAge = RunProgram(age);
        EXPECT_EQ(byAge.exitCode == 0, !c.refused) << keys << ": " << byAge.err;
        if (c.refused) {
            ASSERT_FALSE(result) << keys;
            EXPECT_EQ(result.cause(), *c.refused) << keys;
            EXPECT_TRUE(dir.Entries().empty()) << keys;
        } else {
            ASSERT_TRUE(result) << keys << ": " << CryptMod::Describe(result.failure());
            EXPECT_EQ(ReadFile(dir / "out"), Plain(5)) << keys;
            EXPECT_EQ(ReadFile(dir / "by-age"), Plain(5)) << keys;
        }
        fs::remove(dir / "out");
        fs::remove(dir / "by-age");
    }
}

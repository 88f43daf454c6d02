// SSH keys as age recipients and identities, against the age command and ssh-keygen:
// ssh-ed25519 and ssh-rsa (2048 and 4096 bits) keys, without a passphrase and with one
// (in OpenSSH's own format, and RSA keys also in PEM), files written by either side,
// binary and armored, empty, one chunk and a few MiB.
// The keys are made once per run of this program: RSA 4096 takes seconds.
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace testing_support;
using CryptMod::Cause;

namespace {

const std::string Age = "/usr/bin/age";
const std::string SshKeygen = "/usr/bin/ssh-keygen";
const std::string KeyPassphrase = "ключ SSH ✓";

enum class KeyType { Ed25519, Rsa2048, Rsa4096 };
// How the private key file is kept: no passphrase, or one in either format ssh-keygen
// writes (PEM only for RSA).
enum class Protection { None, Openssh, Pem };

struct Row {
    KeyType key;
    Protection protection;
    bool ageWrites;
    bool armor;
    std::size_t size;
};

std::string KeyName(KeyType key) {
    switch (key) {
    case KeyType::Ed25519:
        return "Ed25519";
    case KeyType::Rsa2048:
        return "Rsa2048";
    case KeyType::Rsa4096:
        return "Rsa4096";
    }
    return "?";
}

std::string ProtectionName(Protection protection) {
    switch (protection) {
    case Protection::None:
        return "Plain";
    case Protection::Openssh:
        return "Protected";
    case Protection::Pem:
        return "ProtectedPem";
    }
    return "?";
}

std::string Describe(const Row& row) {
    return KeyName(row.key) + "_" + ProtectionName(row.protection) +
           (row.ageWrites ? "_AgeToVelmora" : "_VelmoraToAge") +
           (row.armor ? "_Armored_" : "_Binary_") + std::to_string(row.size);
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << Describe(row);
}

// The private key file of each kind, made by ssh-keygen in a folder that lives as long
// as this program, with its .pub beside it: one key of each type, protected again in
// copies.
fs::path KeyFile(KeyType key, Protection protection) {
    static TempDir keys;
    static std::map<std::pair<KeyType, Protection>, fs::path> made;
    const auto found = made.find({key, protection});
    if (found != made.end()) {
        return found->second;
    }
    const fs::path plain = keys / (KeyName(key) + "_plain");
    if (!fs::exists(plain)) {
        std::vector<std::string> args{SshKeygen, "-q",           "-N", "",
                                      "-C",      "test@velmora", "-f", plain.string()};
        if (key == KeyType::Ed25519) {
            args.insert(args.end(), {"-t", "ed25519"});
        } else {
            args.insert(args.end(), {"-t", "rsa", "-b", key == KeyType::Rsa2048 ? "2048" : "4096"});
        }
        const ProcessOutcome keygen = RunProgram(args);
        EXPECT_EQ(keygen.exitCode, 0) << keygen.err;
    }
    fs::path file = plain;
    if (protection != Protection::None) {
        file = keys / (KeyName(key) + "_" + ProtectionName(protection));
        fs::copy_file(plain, file);
        fs::copy_file(plain.string() + ".pub", file.string() + ".pub");
        std::vector<std::string> args{SshKeygen, "-q",          "-p", "-P",         "",
                                      "-N",      KeyPassphrase, "-f", file.string()};
        if (protection == Protection::Pem) {
            args.insert(args.end(), {"-m", "PEM"});
        }
        const ProcessOutcome protect = RunProgram(args);
        EXPECT_EQ(protect.exitCode, 0) << protect.err;
    }
    made[{key, protection}] = file;
    return file;
}

std::string PublicLine(const fs::path& key) {
    std::string line = ReadFile(key.string() + ".pub");
    return line.substr(0, line.find('\n'));
}

class AgeSshInterop : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Age) && fs::exists(SshKeygen))
            << "age and openssh-client are missing: scripts/setup.sh installs them";
    }
    TempDir dir;
    CryptMod::NullProgress quiet;
};

TEST_P(AgeSshInterop, FileOpensWithTheOtherTool) {
    const Row& row = GetParam();
    const fs::path key = KeyFile(row.key, row.protection);
    const bool withPassphrase = row.protection != Protection::None;
    const fs::path plain = dir / "plain";
    const fs::path encrypted = dir / "encrypted.age";
    const fs::path back = dir / "back";
    WriteFile(plain, SampleBytes(row.size, static_cast<std::uint32_t>(row.size) + 3));
    if (row.ageWrites) {
        std::vector<std::string> args{Age, "-R", key.string() + ".pub", "-o", encrypted.string()};
        if (row.armor) {
            args.push_back("-a");
        }
        args.push_back(plain.string());
        const ProcessOutcome written = RunProgram(args);
        ASSERT_EQ(written.exitCode, 0) << written.err;
        CryptMod::DecryptOptions options;
        options.identityFiles = {key};
        int asked = 0;
        options.identityPassphrase = [&](const fs::path& file, CryptMod::SecretText& passphrase) {
            ++asked;
            EXPECT_EQ(file, key);
            passphrase = CryptMod::SecretText(KeyPassphrase);
            return true;
        };
        const CryptMod::Result read = DecryptFile(encrypted, back, "", quiet, options);
        ASSERT_TRUE(read) << CryptMod::Describe(read.failure());
        EXPECT_EQ(asked, withPassphrase ? 1 : 0);
    } else {
        CryptMod::EncryptOptions options;
        options.format = CryptMod::FileFormat::Age;
        options.armor = row.armor;
        options.recipients = {PublicLine(key)};
        const CryptMod::Result written = EncryptFile(plain, encrypted, "", quiet, options);
        ASSERT_TRUE(written) << CryptMod::Describe(written.failure());
        const std::vector<std::string> args{
            Age, "-d", "-i", key.string(), "-o", back.string(), encrypted.string()};
        if (withPassphrase) {
            PtySession age(args, {"PATH=/usr/bin:/bin"});
            ASSERT_TRUE(age.WaitFor("Enter passphrase")) << age.seen();
            age.Type(KeyPassphrase);
            ASSERT_EQ(age.Finish(std::chrono::seconds(60)), 0) << age.seen();
        } else {
            const ProcessOutcome read = RunProgram(args);
            ASSERT_EQ(read.exitCode, 0) << read.err;
        }
    }
    EXPECT_TRUE(ReadFile(encrypted).starts_with(row.armor ? "-----BEGIN AGE ENCRYPTED FILE-----\n"
                                                          : "age-encryption.org/v1\n"));
    // age creates its output file only when it writes the first byte.
    const bool ageWroteNothing = !row.ageWrites && row.size == 0 && !fs::exists(back);
    EXPECT_TRUE((ageWroteNothing ? std::string() : ReadFile(back)) == ReadFile(plain))
        << "decrypted bytes differ";
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const KeyType key : {KeyType::Ed25519, KeyType::Rsa2048, KeyType::Rsa4096}) {
        for (const Protection protection :
             {Protection::None, Protection::Openssh, Protection::Pem}) {
            if (key == KeyType::Ed25519 && protection == Protection::Pem) {
                continue;
            }
            for (const bool ageWrites : {false, true}) {
                for (const bool armor : {false, true}) {
                    for (const std::size_t size :
                         {std::size_t{0}, std::size_t{64 * 1024}, std::size_t{3 * 1024 * 1024}}) {
                        rows.push_back({key, protection, ageWrites, armor, size});
                    }
                }
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, AgeSshInterop, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return Describe(info.param);
                         });

} // namespace

// Identity files protected by a passphrase: what `age-keygen | age -p` writes opens
// files here, what this program writes protected opens with `age -d -i`; and what
// every kind of identity file is, and which recipients it holds, without and with its
// passphrase.
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cipher/FailureText.h"
#include "cipher/FileCipher.h"
#include "cipher/age/IdentityFile.h"
#include "cipher/age/KeyFile.h"

#include <gtest/gtest.h>

using namespace testing_support;
using CryptMod::Cause;
using CryptMod::SecretText;
using CryptMod::age::IdentityFileKind;

namespace {

const std::string Age = "/usr/bin/age";
const std::string AgeKeygen = "/usr/bin/age-keygen";
const std::string SshKeygen = "/usr/bin/ssh-keygen";
const std::string Passphrase = "пароль ключа 🔑";
const std::vector<std::string> PlainEnvironment{"PATH=/usr/bin:/bin"};

// Gives the passphrase and counts the questions.
struct Answer {
    std::string passphrase = Passphrase;
    bool give = true;
    int asked = 0;
    CryptMod::AskIdentityPassphrase Ask() {
        return [this](const fs::path&, SecretText& out) {
            ++asked;
            out = SecretText(passphrase);
            return give;
        };
    }
};

class ProtectedIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Age) && fs::exists(AgeKeygen) && fs::exists(SshKeygen))
            << "age and openssh-client are missing: scripts/setup.sh installs them";
    }

    // age-keygen's key, then `age -p` over it on a terminal of its own: the protected
    // file and the key's recipient.
    std::pair<fs::path, std::string> AgeProtectedKey(bool armor) {
        const fs::path key = dir / "key.txt";
        const fs::path protectedKey = dir / (armor ? "key-armored.age" : "key.age");
        if (!fs::exists(key)) {
            EXPECT_EQ(RunProgram({AgeKeygen, "-o", key.string()}).exitCode, 0);
        }
        std::vector<std::string> args{Age, "-p", "-o", protectedKey.string()};
        if (armor) {
            args.push_back("-a");
        }
        args.push_back(key.string());
        PtySession age(args, PlainEnvironment);
        for (const char* prompt : {"Enter passphrase", "Confirm passphrase"}) {
            EXPECT_TRUE(age.WaitFor(prompt)) << age.seen();
            age.Type(Passphrase);
        }
        EXPECT_EQ(age.Finish(std::chrono::seconds(60)), 0) << age.seen();
        const ProcessOutcome shown = RunProgram({AgeKeygen, "-y", key.string()});
        return {protectedKey, shown.out.substr(0, shown.out.find('\n'))};
    }

    CryptMod::Result Decrypt(const fs::path& identity, const fs::path& encrypted, Answer& answer) {
        CryptMod::DecryptOptions options;
        options.identityFiles = {identity};
        options.identityPassphrase = answer.Ask();
        fs::remove(dir / "back");
        return DecryptFile(encrypted, dir / "back", "", quiet, options);
    }

    TempDir dir;
    CryptMod::NullProgress quiet;
};

} // namespace

TEST_F(ProtectedIdentity, AgeProtectedKeyFilesOpenFilesForTheirKey) {
    for (const bool armor : {false, true}) {
        const auto [identity, recipient] = AgeProtectedKey(armor);
        WriteFile(dir / "plain", SampleBytes(70'000));
        CryptMod::EncryptOptions options;
        options.format = CryptMod::FileFormat::Age;
        options.recipients = {recipient};
        fs::remove(dir / "encrypted.age");
        ASSERT_TRUE(EncryptFile(dir / "plain", dir / "encrypted.age", "", quiet, options));

        Answer answer;
        const CryptMod::Result read = Decrypt(identity, dir / "encrypted.age", answer);
        ASSERT_TRUE(read) << CryptMod::Describe(read.failure());
        EXPECT_EQ(answer.asked, 1);
        EXPECT_TRUE(ReadFile(dir / "back") == ReadFile(dir / "plain")) << armor;

        Answer wrong{"не тот пароль"};
        const CryptMod::Result refused = Decrypt(identity, dir / "encrypted.age", wrong);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.cause(), Cause::IdentityPassphraseWrong);
        EXPECT_EQ(refused.failure().path, identity);
        EXPECT_FALSE(fs::exists(dir / "back"));

        Answer none{Passphrase, false};
        const CryptMod::Result stopped = Decrypt(identity, dir / "encrypted.age", none);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.cause(), Cause::Stopped);
    }
}

TEST_F(ProtectedIdentity, ProtectedNewKeyFileOpensWithAge) {
    const SecretText passphrase(Passphrase);
    CryptMod::age::NewIdentityOptions options;
    options.passphrase = &passphrase;
    options.writePublicFile = true;
    std::string shown;
    const fs::path key = dir / "new.age";
    ASSERT_TRUE(CryptMod::age::WriteNewIdentity(
        key,
        [&](const std::string& recipient) {
            shown = recipient;
            return 0;
        },
        options));
    EXPECT_TRUE(ReadFile(key).starts_with("age-encryption.org/v1\n-> scrypt "));
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(key.string() + ".pub"), shown + "\n");

    WriteFile(dir / "plain", SampleBytes(1000));
    ASSERT_EQ(RunProgram({Age, "-r", shown, "-o", (dir / "encrypted.age").string(),
                          (dir / "plain").string()})
                  .exitCode,
              0);
    PtySession age({Age, "-d", "-i", key.string(), "-o", (dir / "back").string(),
                    (dir / "encrypted.age").string()},
                   PlainEnvironment);
    ASSERT_TRUE(age.WaitFor("Enter passphrase")) << age.seen();
    age.Type(Passphrase);
    ASSERT_EQ(age.Finish(std::chrono::seconds(60)), 0) << age.seen();
    EXPECT_TRUE(ReadFile(dir / "back") == ReadFile(dir / "plain"));

    // The recipient this program finds in it is the one shown.
    Answer answer;
    std::vector<std::string> recipients;
    ASSERT_FALSE(CryptMod::age::RecipientsOfIdentityFile(key, answer.Ask(), recipients, quiet));
    EXPECT_EQ(recipients, std::vector<std::string>{shown});
}

TEST_F(ProtectedIdentity, PublicFileInTheWayLeavesNoKeyBehind) {
    WriteFile(dir / "key.txt.pub", "someone else's");
    CryptMod::age::NewIdentityOptions options;
    options.writePublicFile = true;
    const CryptMod::Result made = CryptMod::age::WriteNewIdentity(
        dir / "key.txt", [](const std::string&) { return 0; }, options);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.cause(), Cause::KeyFileExists);
    EXPECT_EQ(made.failure().path, dir / "key.txt.pub");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"key.txt.pub"});
    EXPECT_EQ(ReadFile(dir / "key.txt.pub"), "someone else's");
}

TEST_F(ProtectedIdentity, EachKindOfIdentityFileIsKnownAndNamesItsRecipients) {
    const auto [ageProtected, ageRecipient] = AgeProtectedKey(true);
    const fs::path sshPlain = dir / "id_ed25519";
    const fs::path sshProtected = dir / "id_rsa";
    ASSERT_EQ(
        RunProgram({SshKeygen, "-q", "-t", "ed25519", "-N", "", "-f", sshPlain.string()}).exitCode,
        0);
    ASSERT_EQ(RunProgram({SshKeygen, "-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", Passphrase,
                          "-f", sshProtected.string()})
                  .exitCode,
              0);
    const auto publicLine = [](const fs::path& key) {
        const std::string text = ReadFile(key.string() + ".pub");
        // "type key comment": the recipient is the first two fields.
        return text.substr(0, text.find(' ', text.find(' ') + 1));
    };
    const struct {
        fs::path file;
        IdentityFileKind kind;
        std::string recipient;
        int asked; // passphrase questions for the recipients
    } cases[] = {
        {dir / "key.txt", IdentityFileKind::AgeKeys, ageRecipient, 0},
        {ageProtected, IdentityFileKind::ProtectedAgeKeys, ageRecipient, 1},
        {sshPlain, IdentityFileKind::SshKey, publicLine(sshPlain), 0},
        {sshProtected, IdentityFileKind::ProtectedSshKey, publicLine(sshProtected), 1},
    };
    for (const auto& c : cases) {
        IdentityFileKind kind{};
        ASSERT_FALSE(CryptMod::age::InspectIdentityFile(c.file, kind, quiet)) << c.file;
        EXPECT_EQ(kind, c.kind) << c.file;
        Answer answer;
        std::vector<std::string> recipients;
        const auto failure =
            CryptMod::age::RecipientsOfIdentityFile(c.file, answer.Ask(), recipients, quiet);
        ASSERT_FALSE(failure) << c.file << ": " << CryptMod::Describe(*failure);
        EXPECT_EQ(recipients, std::vector<std::string>{c.recipient}) << c.file;
        EXPECT_EQ(answer.asked, c.asked) << c.file;
    }
}

// libssh 0.10 decrypts a protected RSA key in OpenSSH's own format but does not hand out
// its key: said at once, before the passphrase is asked for, with the way out.
TEST_F(ProtectedIdentity, ProtectedRsaKeyInOpensshFormatIsRefusedBeforeAsking) {
    const fs::path key = dir / "id_rsa";
    ASSERT_EQ(RunProgram({SshKeygen, "-q", "-t", "rsa", "-b", "2048", "-N", Passphrase, "-f",
                          key.string()})
                  .exitCode,
              0);
    IdentityFileKind kind{};
    const auto inspected = CryptMod::age::InspectIdentityFile(key, kind, quiet);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->cause, Cause::IdentitySshRsaProtected);
    WriteFile(dir / "plain", "x");
    ASSERT_EQ(RunProgram({Age, "-R", key.string() + ".pub", "-o", (dir / "sealed").string(),
                          (dir / "plain").string()})
                  .exitCode,
              0);
    Answer answer;
    const CryptMod::Result read = Decrypt(key, dir / "sealed", answer);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.cause(), Cause::IdentitySshRsaProtected);
    EXPECT_EQ(answer.asked, 0);
}

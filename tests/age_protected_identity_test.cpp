// Identity files protected by a passphrase: what `age-keygen | age -p` writes opens
// files here, what this program writes protected opens with `age -d -i`; and what
// every kind of identity file is, and which recipients it holds, without and with its
// passphrase.
#include "OpensshKeyEdit.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cipher/age/Base64.h"
#include "cipher/age/IdentityFile.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/OpensshKeyFile.h"
#include "cipher/run/FileCipher.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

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
    const fs::path sshProtectedPem = dir / "id_rsa_pem";
    ASSERT_EQ(
        RunProgram({SshKeygen, "-q", "-t", "ed25519", "-N", "", "-f", sshPlain.string()}).exitCode,
        0);
    ASSERT_EQ(RunProgram({SshKeygen, "-q", "-t", "rsa", "-b", "2048", "-N", Passphrase, "-f",
                          sshProtected.string()})
                  .exitCode,
              0);
    ASSERT_EQ(RunProgram({SshKeygen, "-q", "-t", "rsa", "-b", "2048", "-m", "PEM", "-N", Passphrase,
                          "-f", sshProtectedPem.string()})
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
        // OpenSSH's own format shows the public key in the clear; PEM does not.
        {sshProtected, IdentityFileKind::ProtectedSshKey, publicLine(sshProtected), 0},
        {sshProtectedPem, IdentityFileKind::ProtectedSshKey, publicLine(sshProtectedPem), 1},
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

// Every cipher ssh-keygen protects a key with but chacha20-poly1305@openssh.com, for
// both key types: the right passphrase opens the file age wrote for the key, a wrong one
// is said to be wrong.
TEST_F(ProtectedIdentity, ProtectedOpensshKeysOpenUnderEachCipher) {
    WriteFile(dir / "plain", SampleBytes(1000));
    for (const auto& [name, type] :
         {std::pair{"id_ed25519", std::vector<std::string>{"ed25519"}},
          std::pair{"id_rsa", std::vector<std::string>{"rsa", "-b", "2048"}}}) {
        const fs::path plainKey = dir / name;
        std::vector<std::string> keygen{SshKeygen, "-q", "-N", "", "-f", plainKey.string(), "-t"};
        keygen.insert(keygen.end(), type.begin(), type.end());
        ASSERT_EQ(RunProgram(keygen).exitCode, 0);
        const fs::path sealed = dir / (std::string(name) + ".age");
        ASSERT_EQ(RunProgram({Age, "-R", plainKey.string() + ".pub", "-o", sealed.string(),
                              (dir / "plain").string()})
                      .exitCode,
                  0);
        for (const char* cipher :
             {"aes128-ctr", "aes192-ctr", "aes256-ctr", "aes128-cbc", "aes192-cbc", "aes256-cbc",
              "aes128-gcm@openssh.com", "aes256-gcm@openssh.com", "3des-cbc"}) {
            const fs::path key = dir / "key";
            fs::copy_file(plainKey, key, fs::copy_options::overwrite_existing);
            ASSERT_EQ(RunProgram({SshKeygen, "-q", "-p", "-P", "", "-N", Passphrase, "-Z", cipher,
                                  "-f", key.string()})
                          .exitCode,
                      0);
            ASSERT_EQ(SplitKey(ReadFile(key)).cipher, cipher);
            Answer answer;
            const CryptMod::Result read = Decrypt(key, sealed, answer);
            ASSERT_TRUE(read) << name << " " << cipher << ": "
                              << CryptMod::Describe(read.failure());
            EXPECT_EQ(answer.asked, 1) << name << " " << cipher;
            EXPECT_TRUE(ReadFile(dir / "back") == ReadFile(dir / "plain")) << name << " " << cipher;

            Answer wrong{"не тот пароль"};
            const CryptMod::Result refused = Decrypt(key, sealed, wrong);
            ASSERT_FALSE(refused) << name << " " << cipher;
            EXPECT_EQ(refused.cause(), Cause::IdentityPassphraseWrong) << name << " " << cipher;
            EXPECT_EQ(refused.failure().path, key);
            EXPECT_FALSE(fs::exists(dir / "back")) << name << " " << cipher;
        }
    }
}

// One fault each in a protected ssh-ed25519 key: what shows in the clear is refused
// before the passphrase is asked for, what shows only inside the decrypted section after.
TEST_F(ProtectedIdentity, DamagedProtectedOpensshKeysAreRefusedWithTheirCause) {
    enum class Made { Ctr, Gcm, Chacha };
    std::map<Made, std::string> made;
    for (const auto& [kind, cipher] :
         {std::pair{Made::Ctr, "aes256-ctr"}, std::pair{Made::Gcm, "aes256-gcm@openssh.com"},
          std::pair{Made::Chacha, "chacha20-poly1305@openssh.com"}}) {
        const fs::path key = dir / ("id_" + std::to_string(static_cast<int>(kind)));
        ASSERT_EQ(RunProgram({SshKeygen, "-q", "-t", "ed25519", "-N", Passphrase, "-Z", cipher,
                              "-C", "test", "-f", key.string()})
                      .exitCode,
                  0);
        made[kind] = ReadFile(key);
    }
    WriteFile(dir / "plain", "x");
    ASSERT_EQ(RunProgram({Age, "-R", (dir / "id_0.pub").string(), "-o", (dir / "sealed").string(),
                          (dir / "plain").string()})
                  .exitCode,
              0);
    const struct {
        const char* fault;
        Made from;
        std::function<void(OpensshKeyFields&)> damage;
        Cause cause;
        std::string written = {}; // the cipher named
        int asked = 0;
    } cases[] = {
        {"a cipher not read here", Made::Chacha, [](OpensshKeyFields&) {}, Cause::IdentitySshCipher,
         "chacha20-poly1305@openssh.com"},
        {"an unknown cipher", Made::Ctr, [](OpensshKeyFields& k) { k.cipher = "aes512-ctr"; },
         Cause::IdentitySshCipher, "aes512-ctr"},
        {"a cipher name that is no word", Made::Ctr,
         [](OpensshKeyFields& k) { k.cipher = "aes256\nctr"; }, Cause::IdentitySshKey},
        {"an unknown KDF", Made::Ctr, [](OpensshKeyFields& k) { k.kdf = "scrypt"; },
         Cause::IdentitySshKey},
        {"KDF options without rounds", Made::Ctr,
         [](OpensshKeyFields& k) { k.kdfOptions.resize(k.kdfOptions.size() - 4); },
         Cause::IdentitySshKey},
        {"a section not of whole blocks", Made::Ctr,
         [](OpensshKeyFields& k) { k.section.pop_back(); }, Cause::IdentitySshKey},
        // Opened by the right passphrase, the section is the key's damaged private part.
        {"a section a block short",
         Made::Ctr,
         [](OpensshKeyFields& k) { k.section.resize(k.section.size() - 16); },
         Cause::IdentitySshPrivateDamaged,
         {},
         1},
        // The counter mode flips the plain byte under a flipped byte: the last padding byte.
        {"padding changed",
         Made::Ctr,
         [](OpensshKeyFields& k) { k.section.back() ^= 1; },
         Cause::IdentitySshPrivateDamaged,
         {},
         1},
        // A secret that is not the public key's would open nothing: said of the key, not of
        // the file it fails to open.
        {"the secret changed",
         Made::Ctr,
         [](OpensshKeyFields& k) { k.section[Ed25519SectionSecret] ^= 1; },
         Cause::IdentitySshPrivateDamaged,
         {},
         1},
        // Far more bcrypt rounds than ssh-keygen writes: refused at once, before the
        // passphrase is asked for (2^31 rounds would take half a year).
        {"bcrypt rounds 2^31", Made::Ctr,
         [](OpensshKeyFields& k) { SetBcryptRounds(k, 0x80000000u); }, Cause::IdentitySshRounds,
         "2147483648"},
        {"bcrypt rounds one above the limit", Made::Ctr,
         [](OpensshKeyFields& k) { SetBcryptRounds(k, CryptMod::age::MaxBcryptRounds + 1); },
         Cause::IdentitySshRounds, std::to_string(CryptMod::age::MaxBcryptRounds + 1)},
        {"a check number changed",
         Made::Ctr,
         [](OpensshKeyFields& k) { k.section[0] ^= 1; },
         Cause::IdentityPassphraseWrong,
         {},
         1},
        {"the GCM tag changed",
         Made::Gcm,
         [](OpensshKeyFields& k) { k.tag[0] ^= 1; },
         Cause::IdentityPassphraseWrong,
         {},
         1},
        {"the GCM tag missing", Made::Gcm, [](OpensshKeyFields& k) { k.tag.clear(); },
         Cause::IdentitySshKey},
    };
    const fs::path key = dir / "damaged";
    const auto expectRefused = [&](const std::string& what, Cause cause, const std::string& written,
                                   int asked) {
        Answer answer;
        const auto started = std::chrono::steady_clock::now();
        const CryptMod::Result read = Decrypt(key, dir / "sealed", answer);
        // At most 16 rounds of bcrypt: none of the faults waits for more.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << what;
        ASSERT_FALSE(read) << what;
        EXPECT_EQ(read.cause(), cause) << what << ": " << CryptMod::Describe(read.failure());
        EXPECT_EQ(read.failure().path, key) << what;
        EXPECT_EQ(read.failure().text, written) << what;
        EXPECT_EQ(answer.asked, asked) << what;
        EXPECT_FALSE(fs::exists(dir / "back")) << what;
    };
    for (const auto& c : cases) {
        OpensshKeyFields fields = SplitKey(made[c.from]);
        c.damage(fields);
        WriteFile(key, JoinKey(fields));
        expectRefused(c.fault, c.cause, c.written, c.asked);
    }
    // The undamaged key opens the file: the damage alone made each case fail.
    WriteFile(key, JoinKey(SplitKey(made[Made::Ctr])));
    Answer answer;
    ASSERT_TRUE(Decrypt(key, dir / "sealed", answer));
    // A file cut short, its end line gone.
    WriteFile(key, made[Made::Ctr].substr(0, made[Made::Ctr].size() / 2));
    expectRefused("a file cut short", Cause::IdentitySshKey, {}, 0);
}

// One changed byte in an unprotected key's private part, or a damaged type: the key file
// is to blame, found when the key is read (before any file is tried with it), and named.
// age refuses the same keys where it checks what was changed.
TEST_F(ProtectedIdentity, DamagedPrivatePartsOfPlainSshKeysBlameTheKeyFile) {
    std::map<std::string, std::string> made;
    WriteFile(dir / "plain", "x");
    for (const auto& [name, type] :
         {std::pair{"ed25519", std::vector<std::string>{"ed25519"}},
          std::pair{"rsa", std::vector<std::string>{"rsa", "-b", "2048"}}}) {
        const fs::path key = dir / name;
        std::vector<std::string> keygen{SshKeygen, "-q", "-N",         "",  "-C",
                                        "test",    "-f", key.string(), "-t"};
        keygen.insert(keygen.end(), type.begin(), type.end());
        ASSERT_EQ(RunProgram(keygen).exitCode, 0);
        made[name] = ReadFile(key);
        ASSERT_EQ(
            RunProgram({Age, "-R", key.string() + ".pub", "-o",
                        (dir / (std::string(name) + ".age")).string(), (dir / "plain").string()})
                .exitCode,
            0);
    }
    // The RSA private exponent d: after the check numbers, the type, n and e.
    const auto rsaExponent = [](const OpensshKeyFields& k) {
        std::size_t at = 8;
        for (int field = 0; field < 3; ++field) { // type, n, e
            const auto size =
                static_cast<std::size_t>(static_cast<unsigned char>(k.section[at]) << 24 |
                                         static_cast<unsigned char>(k.section[at + 1]) << 16 |
                                         static_cast<unsigned char>(k.section[at + 2]) << 8 |
                                         static_cast<unsigned char>(k.section[at + 3]));
            at += 4 + size;
        }
        return at + 4 + 10;
    };
    const struct {
        const char* fault;
        const char* from;
        std::function<void(OpensshKeyFields&)> damage;
        Cause cause;
        bool ageRefuses;
    } cases[] = {
        {"the check numbers differ", "ed25519", [](OpensshKeyFields& k) { k.section[0] ^= 1; },
         Cause::IdentitySshPrivateDamaged, true},
        {"a byte of the secret", "ed25519",
         [](OpensshKeyFields& k) { k.section[Ed25519SectionSecret] ^= 1; },
         Cause::IdentitySshPrivateDamaged, true},
        {"the copy of the public key after the secret", "ed25519",
         [](OpensshKeyFields& k) { k.section[Ed25519SectionSecret + 32] ^= 1; },
         Cause::IdentitySshPrivateDamaged, true},
        {"the public point of the private part", "ed25519",
         [](OpensshKeyFields& k) { k.section[Ed25519SectionPoint] ^= 1; },
         Cause::IdentitySshPrivateDamaged, false},
        {"the padding", "ed25519", [](OpensshKeyFields& k) { k.section.back() ^= 1; },
         Cause::IdentitySshPrivateDamaged, true},
        {"a byte of the RSA private exponent", "rsa",
         [&](OpensshKeyFields& k) { k.section[rsaExponent(k)] ^= 1; },
         Cause::IdentitySshPrivateDamaged, true},
        // A type with a control character is damage, not a type of key age has no use for.
        {"the public type's first letter", "ed25519",
         [](OpensshKeyFields& k) { k.publicKey[4] = '\x03'; }, Cause::IdentitySshKey, false},
    };
    const fs::path key = dir / "damaged";
    for (const auto& c : cases) {
        OpensshKeyFields fields = SplitKey(made[c.from]);
        c.damage(fields);
        WriteFile(key, JoinKey(fields));
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
        IdentityFileKind kind{};
        const auto inspected = CryptMod::age::InspectIdentityFile(key, kind, quiet);
        ASSERT_TRUE(inspected) << c.fault;
        EXPECT_EQ(inspected->cause, c.cause) << c.fault << ": " << CryptMod::Describe(*inspected);
        EXPECT_EQ(inspected->path, key) << c.fault;
        EXPECT_EQ(inspected->text, "") << c.fault;
        Answer answer;
        const CryptMod::Result read = Decrypt(key, dir / (std::string(c.from) + ".age"), answer);
        ASSERT_FALSE(read) << c.fault;
        EXPECT_EQ(read.cause(), c.cause) << c.fault << ": " << CryptMod::Describe(read.failure());
        EXPECT_EQ(answer.asked, 0) << c.fault;
        EXPECT_FALSE(fs::exists(dir / "back")) << c.fault;
        const ProcessOutcome age =
            RunProgram({Age, "-d", "-i", key.string(), "-o", (dir / "by-age").string(),
                        (dir / (std::string(c.from) + ".age")).string()});
        EXPECT_EQ(age.exitCode != 0, c.ageRefuses) << c.fault << ": " << age.err;
        fs::remove(dir / "by-age");
    }
    // Each key whole opens its file: the damage alone made each case fail.
    for (const char* name : {"ed25519", "rsa"}) {
        WriteFile(key, made[name]);
        Answer answer;
        const CryptMod::Result read = Decrypt(key, dir / (std::string(name) + ".age"), answer);
        EXPECT_TRUE(read) << name << ": " << CryptMod::Describe(read.failure());
    }
}

namespace {

// Asks to stop once `after` has passed since it was made; notes when it first did.
class StopAfter final : public CryptMod::ProgressReporter {
public:
    explicit StopAfter(std::chrono::milliseconds after)
        : deadline_(std::chrono::steady_clock::now() + after) {}
    void Report(std::uint64_t, std::uint64_t) override {}
    bool StopRequested() override {
        const auto now = std::chrono::steady_clock::now();
        if (now < deadline_) {
            return false;
        }
        if (!asked) {
            asked = now;
        }
        return true;
    }
    std::optional<std::chrono::steady_clock::time_point> asked;

private:
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace

// A key asking for as many bcrypt rounds as is allowed takes over a minute to open;
// a stop asked meanwhile ends the run at once, with nothing written.
TEST_F(ProtectedIdentity, BcryptOfAProtectedKeyEndsWhenAStopIsAsked) {
    const fs::path key = dir / "slow";
    ASSERT_EQ(RunProgram({SshKeygen, "-q", "-t", "ed25519", "-a", "16", "-N", Passphrase, "-f",
                          key.string()})
                  .exitCode,
              0);
    OpensshKeyFields fields = SplitKey(ReadFile(key));
    SetBcryptRounds(fields, CryptMod::age::MaxBcryptRounds);
    WriteFile(key, JoinKey(fields));
    WriteFile(dir / "plain", "x");
    ASSERT_EQ(RunProgram({Age, "-R", key.string() + ".pub", "-o", (dir / "sealed").string(),
                          (dir / "plain").string()})
                  .exitCode,
              0);
    // As many rounds as allowed are not refused.
    IdentityFileKind kind{};
    ASSERT_FALSE(CryptMod::age::InspectIdentityFile(key, kind, quiet));
    EXPECT_EQ(kind, IdentityFileKind::ProtectedSshKey);

    StopAfter stop(std::chrono::milliseconds(300));
    Answer answer;
    CryptMod::DecryptOptions options;
    options.identityFiles = {key};
    options.identityPassphrase = answer.Ask();
    const CryptMod::Result read = DecryptFile(dir / "sealed", dir / "back", "", stop, options);
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.cause(), Cause::Stopped) << CryptMod::Describe(read.failure());
    ASSERT_TRUE(stop.asked);
    EXPECT_LT(ended - *stop.asked, std::chrono::milliseconds(500));
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "sealed", "slow", "slow.pub"}));
}

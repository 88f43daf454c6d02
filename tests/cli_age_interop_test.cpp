// Files velmora-cli writes in the age format open with the real age command, and files
// age writes open with velmora-cli: passphrases, X25519 keys from either tool's key
// generator, SSH keys from ssh-keygen, key files protected by a passphrase (keygen
// --protect, age -p), binary and armored, around the 64 KiB chunk size. age reads
// passphrases only from a terminal, so it is given one of its own.
#include "ProcessSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string Age = "/usr/bin/age";
const std::string AgeKeygen = "/usr/bin/age-keygen";
const std::string SshKeygen = "/usr/bin/ssh-keygen";
// Any Unicode text is a passphrase in the age format.
const std::string Passphrase = "пароль 🔑 中文";
const std::vector<std::string> PlainEnvironment{"PATH=/usr/bin:/bin"};

enum class Writer { Velmora, Age };
// SshEd25519: its private key protected by the passphrase, given as a recipient on the
// command line; SshRsa: unprotected, given as an authorized_keys line in a recipients
// file; ProtectedSshRsa: protected by the passphrase in OpenSSH's own format, given on
// the command line; ProtectedX25519: an X25519 key file encrypted with the passphrase.
enum class Key { Passphrase, X25519, SshEd25519, SshRsa, ProtectedSshRsa, ProtectedX25519 };

struct Row {
    Writer writer;
    Key key;
    bool armor;
    std::size_t size;
    int workFactor = 0; // velmora-cli's --work-factor; 0: its default
};

std::string KeyName(Key key) {
    switch (key) {
    case Key::Passphrase:
        return "_Passphrase";
    case Key::X25519:
        return "_X25519";
    case Key::SshEd25519:
        return "_SshEd25519";
    case Key::SshRsa:
        return "_SshRsa";
    case Key::ProtectedSshRsa:
        return "_ProtectedSshRsa";
    case Key::ProtectedX25519:
        return "_ProtectedX25519";
    }
    return "?";
}

std::string Describe(const Row& row) {
    return std::string(row.writer == Writer::Velmora ? "VelmoraToAge" : "AgeToVelmora") +
           KeyName(row.key) + (row.armor ? "_Armored_" : "_Binary_") + std::to_string(row.size) +
           (row.workFactor != 0 ? "_WorkFactor" + std::to_string(row.workFactor) : "");
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return Describe(info.param);
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << Describe(row);
}

std::vector<std::string> VelmoraCli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_CLI);
    return args;
}

class CliAgeInterop : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Age) && fs::exists(AgeKeygen))
            << "the age package is missing: scripts/setup.sh installs it";
    }

    // A key pair from the given tool: the identity file and its recipient.
    std::pair<fs::path, std::string> NewKey(Writer tool) {
        const fs::path identity = dir / "identity.txt";
        if (tool == Writer::Velmora) {
            const ProcessOutcome made = RunProgram(VelmoraCli({"keygen", identity.string()}));
            EXPECT_EQ(made.exitCode, 0) << made.err;
            return {identity, made.out.substr(0, made.out.find('\n'))};
        }
        const ProcessOutcome made = RunProgram({AgeKeygen, "-o", identity.string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        const ProcessOutcome shown = RunProgram({AgeKeygen, "-y", identity.string()});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return {identity, shown.out.substr(0, shown.out.find('\n'))};
    }

    // An SSH key pair from ssh-keygen, the private key protected by the passphrase or
    // not: the private key file and the public key line (with its comment).
    std::pair<fs::path, std::string> NewSshKey(Key key) {
        const fs::path identity = dir / "id_ssh";
        std::vector<std::string> args{SshKeygen, "-q", "-C", "me@example", "-f", identity.string()};
        if (key == Key::SshEd25519) {
            args.insert(args.end(), {"-t", "ed25519", "-N", Passphrase});
        } else if (key == Key::ProtectedSshRsa) {
            args.insert(args.end(), {"-t", "rsa", "-b", "2048", "-N", Passphrase});
        } else {
            args.insert(args.end(), {"-t", "rsa", "-b", "2048", "-N", ""});
        }
        const ProcessOutcome made = RunProgram(args);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        const std::string line = ReadFile(identity.string() + ".pub");
        return {identity, line.substr(0, line.find('\n'))};
    }

    // A key file protected by the passphrase, from the given tool (velmora-cli keygen
    // --protect, or age-keygen and age -p): the file and its recipient.
    std::pair<fs::path, std::string> NewProtectedKey(Writer tool) {
        const fs::path identity = dir / "identity.age";
        if (tool == Writer::Velmora) {
            const ProcessOutcome made =
                RunProgram(VelmoraCli({"keygen", identity.string(), "--protect"}),
                           {"PATH=/usr/bin:/bin", "VELMORA_PASSWORD=" + Passphrase});
            EXPECT_EQ(made.exitCode, 0) << made.err;
            return {identity, made.out.substr(0, made.out.find('\n'))};
        }
        const auto [plain, recipient] = NewKey(Writer::Age);
        AgeOnTerminal({"-p", "-o", identity.string(), plain.string()},
                      {"Enter passphrase", "Confirm passphrase"});
        fs::remove(plain);
        return {identity, recipient};
    }

    // age on a terminal of its own, typing the passphrase at each prompt given.
    static void AgeOnTerminal(const std::vector<std::string>& args,
                              const std::vector<std::string>& prompts) {
        std::vector<std::string> argv{Age};
        argv.insert(argv.end(), args.begin(), args.end());
        PtySession age(argv, PlainEnvironment);
        for (const std::string& prompt : prompts) {
            ASSERT_TRUE(age.WaitFor(prompt)) << age.seen();
            age.Type(Passphrase);
        }
        EXPECT_EQ(age.Finish(std::chrono::seconds(120)), 0) << age.seen();
    }

    TempDir dir;
};

TEST_P(CliAgeInterop, FileOpensWithTheOtherTool) {
    const Row& row = GetParam();
    const fs::path plain = dir / "plain";
    const fs::path encrypted = dir / "encrypted.age";
    const fs::path back = dir / "back";
    WriteFile(plain, SampleBytes(row.size, static_cast<std::uint32_t>(row.size)));
    const std::vector<std::string> withPassphrase{"PATH=/usr/bin:/bin",
                                                  "VELMORA_PASSWORD=" + Passphrase};

    if (row.writer == Writer::Velmora) {
        std::vector<std::string> args{"encrypt", plain.string(), encrypted.string(), "--age"};
        if (row.armor) {
            args.push_back("--armor");
        }
        std::optional<fs::path> identity;
        if (row.key == Key::X25519) {
            const auto [file, recipient] = NewKey(Writer::Velmora);
            identity = file;
            args.insert(args.end(), {"--recipient", recipient});
        } else if (row.key == Key::SshEd25519 || row.key == Key::ProtectedSshRsa) {
            const auto [file, recipient] = NewSshKey(row.key);
            identity = file;
            args.insert(args.end(), {"--recipient", recipient});
        } else if (row.key == Key::SshRsa) {
            const auto [file, recipient] = NewSshKey(row.key);
            identity = file;
            WriteFile(dir / "authorized_keys", "# the key of me@example\n" + recipient + "\n");
            args.insert(args.end(), {"--recipients-file", (dir / "authorized_keys").string()});
        } else if (row.key == Key::ProtectedX25519) {
            const auto [file, recipient] = NewProtectedKey(Writer::Velmora);
            identity = file;
            args.insert(args.end(), {"--recipient", recipient});
        } else if (row.workFactor != 0) {
            args.insert(args.end(), {"--work-factor", std::to_string(row.workFactor)});
        }
        const ProcessOutcome written = RunProgram(VelmoraCli(args), withPassphrase);
        ASSERT_EQ(written.exitCode, 0) << written.err;
        if (row.key == Key::SshEd25519 || row.key == Key::ProtectedSshRsa ||
            row.key == Key::ProtectedX25519) {
            AgeOnTerminal({"-d", "-i", identity->string(), "-o", back.string(), encrypted.string()},
                          {"Enter passphrase"});
        } else if (identity) {
            const ProcessOutcome read = RunProgram(
                {Age, "-d", "-i", identity->string(), "-o", back.string(), encrypted.string()});
            ASSERT_EQ(read.exitCode, 0) << read.err;
        } else {
            AgeOnTerminal({"-d", "-o", back.string(), encrypted.string()}, {"Enter passphrase"});
        }
    } else {
        std::vector<std::string> args{"-o", encrypted.string()};
        if (row.armor) {
            args.push_back("--armor");
        }
        std::vector<std::string> decrypt{"decrypt", encrypted.string(), back.string()};
        if (row.key == Key::Passphrase) {
            args.insert(args.end(), {"--passphrase", plain.string()});
            AgeOnTerminal(args, {"Enter passphrase", "Confirm passphrase"});
        } else {
            const auto [file, recipient] = row.key == Key::X25519 ? NewKey(Writer::Age)
                                           : row.key == Key::ProtectedX25519
                                               ? NewProtectedKey(Writer::Age)
                                               : NewSshKey(row.key);
            if (row.key == Key::SshEd25519 || row.key == Key::ProtectedSshRsa) {
                args.insert(args.end(), {"-R", file.string() + ".pub", plain.string()});
            } else {
                args.insert(args.end(), {"-r", recipient, plain.string()});
            }
            args.insert(args.begin(), Age);
            const ProcessOutcome written = RunProgram(args);
            ASSERT_EQ(written.exitCode, 0) << written.err;
            decrypt.insert(decrypt.end(), {"--identity", file.string()});
        }
        if (row.key == Key::SshEd25519 || row.key == Key::ProtectedSshRsa) {
            // The key's passphrase asked on velmora-cli's own terminal.
            PtySession velmora(VelmoraCli(decrypt), PlainEnvironment);
            ASSERT_TRUE(velmora.WaitFor("Пароль файла ключа")) << velmora.seen();
            velmora.Type(Passphrase);
            ASSERT_EQ(velmora.Finish(std::chrono::seconds(60)), 0) << velmora.seen();
        } else if (row.key == Key::ProtectedX25519) {
            WriteFile(dir / "passphrase", Passphrase + "\n");
            decrypt.insert(decrypt.end(), {"--password-file", (dir / "passphrase").string()});
            const ProcessOutcome read = RunProgram(VelmoraCli(decrypt));
            ASSERT_EQ(read.exitCode, 0) << read.err;
        } else {
            const ProcessOutcome read = RunProgram(VelmoraCli(decrypt), withPassphrase);
            ASSERT_EQ(read.exitCode, 0) << read.err;
        }
    }
    EXPECT_TRUE(ReadFile(encrypted).starts_with(row.armor ? "-----BEGIN AGE ENCRYPTED FILE-----\n"
                                                          : "age-encryption.org/v1\n"));
    // age creates its output file only when it writes the first byte.
    const bool ageWroteNothing = row.writer == Writer::Velmora && !fs::exists(back);
    EXPECT_TRUE((ageWroteNothing ? std::string() : ReadFile(back)) == ReadFile(plain))
        << "decrypted bytes differ";
}

constexpr std::size_t Chunk = 64 * 1024;
constexpr std::size_t FewMiB = 3 * 1024 * 1024;

// The engine's own tests cover every size with keys, binary and armored; here the
// command line meets the tools: passphrases typed on age's terminal at every size, keys
// from either tool's generator, SSH keys as recipients on the command line and in a
// file and as identities asked for their passphrase, protected key files, both
// directions.
std::vector<Row> Rows() {
    return {
        {Writer::Velmora, Key::Passphrase, true, 0, 10},
        {Writer::Velmora, Key::Passphrase, false, Chunk + 1}, // velmora-cli's default work
        {Writer::Velmora, Key::Passphrase, false, FewMiB, 10},
        {Writer::Velmora, Key::X25519, false, Chunk},
        {Writer::Velmora, Key::X25519, true, FewMiB},
        {Writer::Age, Key::Passphrase, false, Chunk},
        {Writer::Age, Key::Passphrase, true, Chunk + 1},
        {Writer::Age, Key::X25519, false, 0},
        {Writer::Age, Key::X25519, true, FewMiB},
        {Writer::Velmora, Key::SshEd25519, false, 0},
        {Writer::Velmora, Key::SshEd25519, true, FewMiB},
        {Writer::Velmora, Key::SshRsa, true, Chunk},
        {Writer::Velmora, Key::ProtectedSshRsa, false, Chunk},
        {Writer::Velmora, Key::ProtectedX25519, false, Chunk + 1},
        {Writer::Age, Key::SshEd25519, true, Chunk},
        {Writer::Age, Key::SshRsa, false, FewMiB},
        {Writer::Age, Key::SshRsa, true, 0},
        {Writer::Age, Key::ProtectedSshRsa, true, Chunk + 1},
        {Writer::Age, Key::ProtectedX25519, false, Chunk},
        {Writer::Age, Key::ProtectedX25519, true, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, CliAgeInterop, ::testing::ValuesIn(Rows()), RowName);

TEST(CliAgeKeys, EitherToolsKeysWorkInOneRecipientsFile) {
    TempDir dir;
    const ProcessOutcome ours = RunProgram(VelmoraCli({"keygen", (dir / "ours.txt").string()}));
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    // age-keygen reads velmora-cli's identity file and finds the same public key.
    const ProcessOutcome derived = RunProgram({AgeKeygen, "-y", (dir / "ours.txt").string()});
    ASSERT_EQ(derived.exitCode, 0) << derived.err;
    EXPECT_EQ(derived.out, ours.out);

    ASSERT_EQ(RunProgram({AgeKeygen, "-o", (dir / "theirs.txt").string()}).exitCode, 0);
    const ProcessOutcome theirs = RunProgram({AgeKeygen, "-y", (dir / "theirs.txt").string()});
    WriteFile(dir / "recipients", "# ours\n" + ours.out + "\n# theirs\n" + theirs.out);
    WriteFile(dir / "plain", SampleBytes(100'000));
    const ProcessOutcome written =
        RunProgram(VelmoraCli({"encrypt", (dir / "plain").string(), (dir / "both.age").string(),
                               "--age", "--recipients-file", (dir / "recipients").string()}));
    ASSERT_EQ(written.exitCode, 0) << written.err;
    for (const char* identity : {"ours.txt", "theirs.txt"}) {
        const fs::path back = dir / (std::string(identity) + ".back");
        const ProcessOutcome read = RunProgram({Age, "-d", "-i", (dir / identity).string(), "-o",
                                                back.string(), (dir / "both.age").string()});
        EXPECT_EQ(read.exitCode, 0) << identity << ": " << read.err;
        EXPECT_TRUE(ReadFile(back) == ReadFile(dir / "plain")) << identity;
    }
}

} // namespace

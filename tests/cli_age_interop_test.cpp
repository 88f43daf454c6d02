// Files velmora-cli writes in the age format open with the real age command, and files
// age writes open with velmora-cli: passphrases, X25519 keys from either tool's key
// generator, binary and armored, around the 64 KiB chunk size. age reads passphrases
// only from a terminal, so it is given one of its own.
#include "ProcessSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string Age = "/usr/bin/age";
const std::string AgeKeygen = "/usr/bin/age-keygen";
// Any Unicode text is a passphrase in the age format.
const std::string Passphrase = "пароль 🔑 中文";
const std::vector<std::string> PlainEnvironment{"PATH=/usr/bin:/bin"};

enum class Writer { Velmora, Age };
enum class Key { Passphrase, X25519 };

struct Row {
    Writer writer;
    Key key;
    bool armor;
    std::size_t size;
    int workFactor = 0; // velmora-cli's --work-factor; 0: its default
};

std::string Describe(const Row& row) {
    return std::string(row.writer == Writer::Velmora ? "VelmoraToAge" : "AgeToVelmora") +
           (row.key == Key::Passphrase ? "_Passphrase" : "_X25519") +
           (row.armor ? "_Armored_" : "_Binary_") + std::to_string(row.size) +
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
        } else if (row.workFactor != 0) {
            args.insert(args.end(), {"--work-factor", std::to_string(row.workFactor)});
        }
        const ProcessOutcome written = RunProgram(VelmoraCli(args), withPassphrase);
        ASSERT_EQ(written.exitCode, 0) << written.err;
        if (identity) {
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
        if (row.key == Key::X25519) {
            const auto [file, recipient] = NewKey(Writer::Age);
            args.insert(args.end(), {"-r", recipient, plain.string()});
            args.insert(args.begin(), Age);
            const ProcessOutcome written = RunProgram(args);
            ASSERT_EQ(written.exitCode, 0) << written.err;
            decrypt.insert(decrypt.end(), {"--identity", file.string()});
        } else {
            args.insert(args.end(), {"--passphrase", plain.string()});
            AgeOnTerminal(args, {"Enter passphrase", "Confirm passphrase"});
        }
        const ProcessOutcome read = RunProgram(VelmoraCli(decrypt), withPassphrase);
        ASSERT_EQ(read.exitCode, 0) << read.err;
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
// from either tool's generator, both directions.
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

// Files velmora-cli writes in the age format open with the real age command, and files
// age writes open with velmora-cli: passphrases, X25519 keys from either tool's key
// generator, SSH keys from ssh-keygen, key files protected by a passphrase (keygen
// --protect, age -p), binary and armored, around the 64 KiB chunk size. age reads
// passphrases only from a terminal, so it is given one of its own.
#include "ProcessSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

// Fixed absolute paths to the tools; SetUp checks that the two age binaries exist before each
// fixture test, but nothing here checks ssh-keygen, and the plain TEST below runs without that
// check.
const std::string Age = "/usr/bin/age";
const std::string AgeKeygen = "/usr/bin/age-keygen";
const std::string SshKeygen = "/usr/bin/ssh-keygen";
// Any Unicode text is a passphrase in the age format.
const std::string Passphrase = "пароль 🔑 中文";
// Child environment with only PATH and no VELMORA_PASSWORD, so in terminal sessions the passphrase
// reaches velmora-cli only by being typed at its prompt.
const std::vector<std::string> PlainEnvironment{"PATH=/usr/bin:/bin"};

// Names the tool that encrypts in a row, while the other tool decrypts; NewKey and NewProtectedKey
// also take it to choose which tool's generator makes the key.
enum class Writer { Velmora, Age };
// SshEd25519: its private key protected by the passphrase, given as a recipient on the
// command line; SshRsa: unprotected, given as an authorized_keys line in a recipients
// file; ProtectedSshRsa: protected by the passphrase in OpenSSH's own format, given on
// the command line; ProtectedX25519: an X25519 key file encrypted with the passphrase.
enum class Key { Passphrase, X25519, SshEd25519, SshRsa, ProtectedSshRsa, ProtectedX25519 };

// One table row: the writer, the kind of key, whether the output is armored, and the plaintext
// size in bytes, which also seeds the sample content.
struct Row {
    Writer writer;
    Key key;
    bool armor;
    std::size_t size;
    int workFactor = 0; // velmora-cli's --work-factor; 0: its default
};

// Each name starts with an underscore so Describe can join the parts directly; "?" is returned
// only for a value outside the enumerators.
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

// Builds the test name, e.g. {Age, X25519, true, 3 MiB} gives
// "AgeToVelmora_X25519_Armored_3145728", and a velmora passphrase row of size 0 with factor 10
// gives "VelmoraToAge_Passphrase_Armored_0_WorkFactor10"; the names use only letters, digits and
// underscores, and every row must produce a distinct one.
std::string Describe(const Row& row) {
    return std::string(row.writer == Writer::Velmora ? "VelmoraToAge" : "AgeToVelmora") +
           KeyName(row.key) + (row.armor ? "_Armored_" : "_Binary_") + std::to_string(row.size) +
           (row.workFactor != 0 ? "_WorkFactor" + std::to_string(row.workFactor) : "");
}

// Name generator handed to INSTANTIATE_TEST_SUITE_P, so each instance is reported by its Describe
// text instead of an index.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return Describe(info.param);
}

// googletest finds this overload by argument-dependent lookup and prints it for a failing
// parameter instead of the raw bytes of Row.
void PrintTo(const Row& row, std::ostream* out) {
    *out << Describe(row);
}

// Puts the velmora-cli program path in front as argv[0], so callers list only the subcommand and
// its options.
std::vector<std::string> VelmoraCli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_CLI);
    return args;
}

class CliAgeInterop : public ::testing::TestWithParam<Row> {
protected:
    // An assertion failure in SetUp keeps the test body from running, so a machine without age
    // fails at once with a setup hint.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Age) && fs::exists(AgeKeygen))
            << "the age package is missing: scripts/setup.sh installs it";
    }

    // A key pair from the given tool: the identity file and its recipient.
    std::pair<fs::path, std::string> NewKey(Writer tool) {
        // Every key in a test gets the same file name in the fixture's directory, so a second call
        // in one test overwrites the first key.
        const fs::path identity = dir / "identity.txt";
        if (tool == Writer::Velmora) {
            // keygen prints the recipient as the first line of stdout; if there is no newline,
            // find returns npos and substr keeps the whole output.
            const ProcessOutcome made = RunProgram(VelmoraCli({"keygen", identity.string()}));
            EXPECT_EQ(made.exitCode, 0) << made.err;
            return {identity, made.out.substr(0, made.out.find('\n'))};
        }
        const ProcessOutcome made = RunProgram({AgeKeygen, "-o", identity.string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        // -y reads the identity file back and prints its recipient on stdout, which gives the
        // public key of the file that -o just wrote.
        const ProcessOutcome shown = RunProgram({AgeKeygen, "-y", identity.string()});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return {identity, shown.out.substr(0, shown.out.find('\n'))};
    }

    // An SSH key pair from ssh-keygen, the private key protected by the passphrase or
    // not: the private key file and the public key line (with its comment).
    std::pair<fs::path, std::string> NewSshKey(Key key) {
        // ssh-keygen writes id_ssh and id_ssh.pub; -N sets the private key's passphrase, and the
        // empty string leaves the key unprotected; both RSA kinds use 2048 bits.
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
        // The .pub file holds the key type, the key and the comment on one line, and only that
        // first line is returned.
        const std::string line = ReadFile(identity.string() + ".pub");
        return {identity, line.substr(0, line.find('\n'))};
    }

    // A key file protected by the passphrase, from the given tool (velmora-cli keygen
    // --protect, or age-keygen and age -p): the file and its recipient.
    std::pair<fs::path, std::string> NewProtectedKey(Writer tool) {
        const fs::path identity = dir / "identity.age";
        if (tool == Writer::Velmora) {
            // The passphrase goes in through VELMORA_PASSWORD, so keygen --protect runs without a
            // terminal.
            const ProcessOutcome made =
                RunProgram(VelmoraCli({"keygen", identity.string(), "--protect"}),
                           {"PATH=/usr/bin:/bin", "VELMORA_PASSWORD=" + Passphrase});
            EXPECT_EQ(made.exitCode, 0) << made.err;
            return {identity, made.out.substr(0, made.out.find('\n'))};
        }
        // age-keygen makes a plain key, age -p encrypts that key file with the passphrase, typed
        // twice at the entry and confirmation prompts, and the plain copy is deleted so only the
        // protected file stays as the identity; the recipient still matches it.
        const auto [plain, recipient] = NewKey(Writer::Age);
        AgeOnTerminal({"-p", "-o", identity.string(), plain.string()},
                      {"Enter passphrase", "Confirm passphrase"});
        fs::remove(plain);
        return {identity, recipient};
    }

    // age on a terminal of its own, typing the passphrase at each prompt given.
    static void AgeOnTerminal(const std::vector<std::string>& args,
                              const std::vector<std::string>& prompts) {
        // argv[0] is the age binary, followed by the caller's arguments.
        std::vector<std::string> argv{Age};
        argv.insert(argv.end(), args.begin(), args.end());
        // Each prompt is awaited in order before the passphrase is typed; a failed ASSERT returns
        // only from this helper, so the caller goes on and its output checks then fail; Finish
        // waits up to 120 seconds and must return exit code 0.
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
    // All files live in the fixture's temporary directory and share fixed names within one test.
    const fs::path plain = dir / "plain";
    const fs::path encrypted = dir / "encrypted.age";
    const fs::path back = dir / "back";
    // The size also serves as the seed, so each size gets its own byte pattern.
    WriteFile(plain, SampleBytes(row.size, static_cast<std::uint32_t>(row.size)));
    // Environment for velmora-cli runs that read the passphrase from VELMORA_PASSWORD: the file
    // passphrase in Passphrase rows.
    const std::vector<std::string> withPassphrase{"PATH=/usr/bin:/bin",
                                                  "VELMORA_PASSWORD=" + Passphrase};

    // velmora-cli encrypts with --age and age decrypts; the else branch runs the other direction.
    if (row.writer == Writer::Velmora) {
        std::vector<std::string> args{"encrypt", plain.string(), encrypted.string(), "--age"};
        if (row.armor) {
            args.push_back("--armor");
        }
        // Stays empty only for Passphrase rows, which sends decryption to the final branch, where
        // age asks for the file's passphrase.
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
        // Protected identities need their passphrase typed to age on a terminal: the protected
        // Ed25519 and RSA private keys and the passphrase-encrypted X25519 key file.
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
        // age's arguments are collected first; the key branch puts Age in front at the end, and
        // AgeOnTerminal adds it itself for passphrase rows.
        std::vector<std::string> args{"-o", encrypted.string()};
        if (row.armor) {
            args.push_back("--armor");
        }
        // Decryption command for velmora-cli; key rows append --identity.
        std::vector<std::string> decrypt{"decrypt", encrypted.string(), back.string()};
        if (row.key == Key::Passphrase) {
            // With --passphrase age asks twice, once to enter and once to confirm; the input file
            // goes last.
            args.insert(args.end(), {"--passphrase", plain.string()});
            AgeOnTerminal(args, {"Enter passphrase", "Confirm passphrase"});
        } else {
            // X25519 takes age-keygen's key, ProtectedX25519 takes the key file encrypted by age
            // -p (whose recipient is the plain key's), and the three SSH kinds take ssh-keygen's
            // pair.
            const auto [file, recipient] = row.key == Key::X25519 ? NewKey(Writer::Age)
                                           : row.key == Key::ProtectedX25519
                                               ? NewProtectedKey(Writer::Age)
                                               : NewSshKey(row.key);
            // These two name the .pub file through -R, which makes age read it as a recipients
            // file; X25519, ProtectedX25519 and SshRsa pass the recipient text with -r.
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
        // The SSH private key is protected, so velmora-cli prompts for it on its terminal; the
        // environment has no VELMORA_PASSWORD, and the prompt text must match byte for byte.
        if (row.key == Key::SshEd25519 || row.key == Key::ProtectedSshRsa) {
            // The key's passphrase asked on velmora-cli's own terminal.
            PtySession velmora(VelmoraCli(decrypt), PlainEnvironment);
            ASSERT_TRUE(velmora.WaitFor("Пароль файла ключа")) << velmora.seen();
            velmora.Type(Passphrase);
            ASSERT_EQ(velmora.Finish(std::chrono::seconds(60)), 0) << velmora.seen();
        } else if (row.key == Key::ProtectedX25519) {
            // The passphrase for the encrypted key file comes from a file ending in a newline, and
            // this run gets no environment list.
            WriteFile(dir / "passphrase", Passphrase + "\n");
            decrypt.insert(decrypt.end(), {"--password-file", (dir / "passphrase").string()});
            const ProcessOutcome read = RunProgram(VelmoraCli(decrypt));
            ASSERT_EQ(read.exitCode, 0) << read.err;
        } else {
            // Passphrase, X25519 and SshRsa rows; for Passphrase rows VELMORA_PASSWORD is the file
            // passphrase.
            const ProcessOutcome read = RunProgram(VelmoraCli(decrypt), withPassphrase);
            ASSERT_EQ(read.exitCode, 0) << read.err;
        }
    }
    // The header is checked for both writers: armored output opens with the BEGIN line and binary
    // output with the version line.
    EXPECT_TRUE(ReadFile(encrypted).starts_with(row.armor ? "-----BEGIN AGE ENCRYPTED FILE-----\n"
                                                          : "age-encryption.org/v1\n"));
    // age creates its output file only when it writes the first byte.
    const bool ageWroteNothing = row.writer == Writer::Velmora && !fs::exists(back);
    // The whole content is compared; a missing output counts as empty only when age decrypted,
    // which fits the size 0 rows.
    EXPECT_TRUE((ageWroteNothing ? std::string() : ReadFile(back)) == ReadFile(plain))
        << "decrypted bytes differ";
}

// 65536 bytes, the age payload chunk; sizes 0, Chunk and Chunk + 1 cover an empty input, one
// exactly full chunk and a full chunk followed by a one-byte chunk, and FewMiB (3145728) fills 48
// chunks exactly.
constexpr std::size_t Chunk = 64 * 1024;
constexpr std::size_t FewMiB = 3 * 1024 * 1024;

// The engine's own tests cover every size with keys, binary and armored; here the
// command line meets the tools: passphrases typed on age's terminal at every size, keys
// from either tool's generator, SSH keys as recipients on the command line and in a
// file and as identities asked for their passphrase, protected key files, both
// directions.
std::vector<Row> Rows() {
    // workFactor is read only on the velmora passphrase path: two of those three rows set factor
    // 10, and the Chunk + 1 row keeps the default; each key kind appears in both directions.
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

// Every row runs FileOpensWithTheOtherTool under the Table prefix, named by RowName.
INSTANTIATE_TEST_SUITE_P(Table, CliAgeInterop, ::testing::ValuesIn(Rows()), RowName);

// A plain test without the fixture, so SetUp's check that age is present does not run here.
TEST(CliAgeKeys, EitherToolsKeysWorkInOneRecipientsFile) {
    TempDir dir;
    const ProcessOutcome ours = RunProgram(VelmoraCli({"keygen", (dir / "ours.txt").string()}));
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    // age-keygen reads velmora-cli's identity file and finds the same public key.
    const ProcessOutcome derived = RunProgram({AgeKeygen, "-y", (dir / "ours.txt").string()});
    ASSERT_EQ(derived.exitCode, 0) << derived.err;
    // The stdout of age-keygen -y must equal velmora keygen's stdout byte for byte, so keygen
    // prints the recipient and nothing more.
    EXPECT_EQ(derived.out, ours.out);

    ASSERT_EQ(RunProgram({AgeKeygen, "-o", (dir / "theirs.txt").string()}).exitCode, 0);
    const ProcessOutcome theirs = RunProgram({AgeKeygen, "-y", (dir / "theirs.txt").string()});
    // One recipients file mixes both tools' keys with comment lines; each identity alone must
    // decrypt the single output.
    WriteFile(dir / "recipients", "# ours\n" + ours.out + "\n# theirs\n" + theirs.out);
    // 100000 bytes fill one 65536-byte chunk and leave 34464 for a second.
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

// Digit lines as the format writes them: one line of 7 to 9 binary digits and CR LF for
// each source byte.
bool AreDigitLines(const std::string& text, std::size_t bytes) {
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos || end - start < 7 || end - start > 9 ||
            text.find_first_not_of("01", start) < end) {
            return false;
        }
        ++lines;
        start = end + 2;
    }
    return lines == bytes;
}

// Reuses the fixture (the age check, the temp directory, AgeOnTerminal) under its own name so
// TEST_F can use it.
class CliDefaults : public CliAgeInterop {};

// velmora-cli writes the age format unless --digits asks for digit lines, for one file
// and --into a folder alike; --digits with what only the age format has is refused
// before anything is asked or written.
TEST_F(CliDefaults, EncryptWritesAgeUnlessDigitLinesAreAskedFor) {
    // The expected outcome of one set of flags.
    enum class Written { AgeWithPassphrase, AgeToKey, DigitLines, Refused };
    struct Case {
        std::vector<std::string> flags;
        Written written;
        std::string refusal; // Refused: the line that says why
    };
    // One byte past a chunk, so age output holds two chunks and digit lines number 65537.
    const std::size_t size = Chunk + 1;
    WriteFile(dir / "plain", SampleBytes(size, 9));
    const ProcessOutcome made = RunProgram(VelmoraCli({"keygen", (dir / "key.txt").string()}));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string recipient = made.out.substr(0, made.out.find('\n'));
    WriteFile(dir / "recipients", recipient + "\n");
    const std::string recipients = (dir / "recipients").string();
    // The shared refusal line for options that only the age format accepts; it is compared byte
    // for byte.
    const std::string ageOnly = "--armor, --recipient, --recipients-file и --work-factor "
                                "относятся к формату age: уберите --digits";
    // No flags gives age with a passphrase; -r and -R are the short forms of the recipient
    // options, and every case also runs with --into.
    const Case cases[] = {
        {{}, Written::AgeWithPassphrase, {}}, // the default work factor too
        {{"--age", "--work-factor", "10"}, Written::AgeWithPassphrase, {}},
        {{"--armor", "--work-factor", "10"}, Written::AgeWithPassphrase, {}},
        {{"-r", recipient}, Written::AgeToKey, {}},
        {{"--age", "-R", recipients}, Written::AgeToKey, {}},
        {{"--digits"}, Written::DigitLines, {}},
        {{"--digits", "--age"},
         Written::Refused,
         "--age и --digits выбирают разные форматы: укажите только один"},
        {{"--digits", "--armor"}, Written::Refused, ageOnly},
        {{"--digits", "--work-factor", "10"}, Written::Refused, ageOnly},
        {{"--digits", "-r", recipient}, Written::Refused, ageOnly},
        {{"--digits", "-R", recipients}, Written::Refused, ageOnly},
    };
    const std::vector<std::string> withPassphrase{"PATH=/usr/bin:/bin",
                                                  "VELMORA_PASSWORD=" + Passphrase};
    // Digit lines take the characters of Windows-1251 only.
    const std::vector<std::string> withDigitsPassword{"PATH=/usr/bin:/bin",
                                                      "VELMORA_PASSWORD=пароль строк 7"};
    const fs::path out = dir / "out";
    const fs::path back = dir / "back";
    for (const Case& c : cases) {
        for (const bool into : {false, true}) {
            // Printed on failure to say which flags and which output mode failed.
            const std::string label = ::testing::PrintToString(c.flags) + (into ? " --into" : "");
            // out is created fresh in each pass and removed at its end, so emptiness and listing
            // checks see only this run's output.
            fs::create_directory(out);
            std::vector<std::string> args{"encrypt", (dir / "plain").string()};
            if (into) {
                args.insert(args.end(), {"--into", out.string()});
            } else {
                args.push_back((out / "sealed").string());
            }
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            const ProcessOutcome run =
                RunProgram(VelmoraCli(args),
                           c.written == Written::DigitLines ? withDigitsPassword : withPassphrase);
            // A refusal must exit with 2, print the exact reason plus the help hint, and leave out
            // empty; out is removed here because continue skips the cleanup at the end of the
            // loop.
            if (c.written == Written::Refused) {
                EXPECT_EQ(run.exitCode, 2) << label;
                EXPECT_EQ(run.err,
                          "velmora-cli: " + c.refusal + "\nПодробнее: velmora-cli --help\n")
                    << label;
                EXPECT_TRUE(fs::is_empty(out)) << label;
                fs::remove_all(out);
                continue;
            }
            ASSERT_EQ(run.exitCode, 0) << label << run.err;
            // A named output is kept as given; --into derives the name from the source "plain",
            // with .txt for digit lines and .age otherwise.
            const std::string name = !into                              ? "sealed"
                                     : c.written == Written::DigitLines ? "plain.txt"
                                                                        : "plain.age";
            ASSERT_EQ(TempDir::EntriesOf(out), std::vector<std::string>{name}) << label;
            const fs::path sealed = out / name;
            const std::string text = ReadFile(sealed);
            // Digit lines must number one per plaintext byte, and velmora-cli must read them back
            // with the same password.
            if (c.written == Written::DigitLines) {
                EXPECT_TRUE(AreDigitLines(text, size)) << label;
                const ProcessOutcome read = RunProgram(
                    VelmoraCli({"decrypt", sealed.string(), back.string()}), withDigitsPassword);
                ASSERT_EQ(read.exitCode, 0) << label << read.err;
            } else if (c.written == Written::AgeToKey) {
                // The X25519 stanza must be the first in the header, and age must open the file
                // with the key made above.
                EXPECT_TRUE(text.starts_with("age-encryption.org/v1\n-> X25519 ")) << label;
                const ProcessOutcome read = RunProgram({Age, "-d", "-i", (dir / "key.txt").string(),
                                                        "-o", back.string(), sealed.string()});
                ASSERT_EQ(read.exitCode, 0) << label << read.err;
            } else {
                // With --armor the file opens with the BEGIN line; otherwise it is binary with an
                // scrypt stanza, and age asks for the passphrase on its terminal.
                const bool armored =
                    std::find(c.flags.begin(), c.flags.end(), "--armor") != c.flags.end();
                EXPECT_TRUE(text.starts_with(armored ? "-----BEGIN AGE ENCRYPTED FILE-----\n"
                                                     : "age-encryption.org/v1\n-> scrypt "))
                    << label;
                AgeOnTerminal({"-d", "-o", back.string(), sealed.string()}, {"Enter passphrase"});
            }
            // back is removed after each pass so a stale copy cannot satisfy the next comparison.
            EXPECT_TRUE(ReadFile(back) == ReadFile(dir / "plain")) << label;
            fs::remove_all(out);
            fs::remove(back);
        }
    }

    // A folder is packed, in the age format only: with --digits nothing is made.
    fs::create_directories(dir / "photos");
    WriteFile(dir / "photos/sea.jpg", SampleBytes(1000, 4));
    fs::create_directory(out);
    // The snapshot is taken after photos and out exist, so any file a refused run leaves anywhere
    // in dir changes the listing.
    const std::vector<std::string> before = dir.Entries();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"encrypt", (dir / "photos").string(), "--digits"},
          std::vector<std::string>{"encrypt", (dir / "plain").string(), (dir / "photos").string(),
                                   "--into", out.string(), "--digits"}}) {
        // Packing a folder is refused with exit 1, not the usage code 2, and the message names the
        // folder even when a plain file comes first in the list.
        const ProcessOutcome refused = RunProgram(VelmoraCli(args), withDigitsPassword);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "velmora-cli: Папка «" + (dir / "photos").string() +
                                   "» шифруется только в формате age: текстовый формат хранит "
                                   "лишь отдельный файл.\n");
        EXPECT_EQ(dir.Entries(), before);
        EXPECT_TRUE(fs::is_empty(out));
    }
    // Without --digits or an output name, the folder is packed beside itself as photos.tar.age in
    // the age format, with the passphrase taken from the environment.
    const ProcessOutcome packed = RunProgram(
        VelmoraCli({"encrypt", (dir / "photos").string(), "--work-factor", "10"}), withPassphrase);
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_TRUE(ReadFile(dir / "photos.tar.age").starts_with("age-encryption.org/v1\n"));
}

} // namespace

// velmora-cli as a user runs it: a separate process without a terminal.
#include "OpensshKeyEdit.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

#include "cipher/age/OpensshKeyFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace testing_support;

namespace {

// Settings for one child run. It is an aggregate whose first member is environment, which lets
// WithPassword build one from a single map entry. By default no variable is added, there is no
// file size limit, standard input comes from /dev/null so any read there ends at once, and
// standard output goes to the log folder.
struct Options {
    // Variables added after the fixed PATH and LANG; nothing from the test process's own
    // environment reaches the tool.
    std::map<std::string, std::string> environment;
    // Applied to both the soft and the hard RLIMIT_FSIZE in the child; with RLIM_INFINITY
    // setrlimit is not called at all.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::string input = "/dev/null"; // standard input
    // When set, the run never creates logs/stdout, and Wait then reads that log only if some file
    // of that name is there.
    std::string output = {};         // standard output; empty: a log file
};

// What a finished run left behind: its status and the two streams as read back from their files
// after it ended.
struct Fault {
    // Shell-style status: the exit code, or 128 plus the number of the signal that ended the run.
    // WaitWithin sets -1 for a run it had to kill. The initial -1 is always overwritten by Wait.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts velmora-cli in a session of its own (so it has no terminal) with only the
// given environment, its output going to files in dir.
pid_t Start(const TempDir& logs, const std::vector<std::string>& args,
            const Options& options = {}) {
    // argv[0] is the tool's path, which execve also takes as the file to run.
    std::vector<std::string> argv{VELMORA_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    // A fixed, minimal environment. LANG=C.UTF-8 is the only locale setting the tool gets; one
    // test reads it back from /proc to see that the environment stayed readable.
    std::vector<std::string> envp{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const auto& [name, value] : options.environment) {
        envp.push_back(name + "=" + value);
    }
    // Every run opens its logs with O_TRUNC, so a Fault holds only the latest run's streams.
    const std::string out = options.output.empty() ? (logs / "stdout").string() : options.output;
    const std::string err = (logs / "stderr").string();
    const pid_t pid = ::fork();
    // In the child: setsid starts a new session with no controlling terminal, so the tool cannot
    // prompt and must take its password from the environment or a file. The three dup2 calls then
    // make the log files and the input descriptors 0, 1 and 2. The descriptors that open returned
    // stay open as well and are inherited by the tool.
    if (pid == 0) {
        ::setsid();
        ::dup2(::open(options.input.c_str(), O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        // A write past this many bytes makes the kernel raise SIGXFSZ, or fail with EFBIG where
        // that signal is ignored.
        if (options.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // std::string::data() is non-const since C++17, which gives the char* that execve's
        // argument arrays need. Both arrays end with the null pointer that execve requires.
        std::vector<char*> rawArgs;
        for (auto& arg : argv) {
            rawArgs.push_back(arg.data());
        }
        rawArgs.push_back(nullptr);
        // The environment array holds only the entries built in envp, so variables of the test
        // process do not leak in.
        std::vector<char*> rawEnv;
        for (auto& entry : envp) {
            rawEnv.push_back(entry.data());
        }
        // If execve returns, it failed: _exit(127) ends the child without running the test
        // process's exit handlers, and 127 is the shell's status for a command that could not run.
        rawEnv.push_back(nullptr);
        ::execve(rawArgs[0], rawArgs.data(), rawEnv.data());
        ::_exit(127);
    }
    // The child is not waited for here; each Start needs one Wait or WaitWithin to reap it.
    return pid;
}

// Blocks until the child ends, reaps it and reads its logs. Example: a run ended by SIGTERM (15)
// is not WIFEXITED, so exitCode becomes 128 + 15 = 143, the number a shell would report.
Fault Wait(const TempDir& logs, pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    Fault outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With Options::output set the child does not create logs/stdout, so a missing file is read as
    // empty output rather than raising an error.
    outcome.out = fs::exists(logs / "stdout") ? ReadFile(logs / "stdout") : std::string();
    // stderr is always redirected into this log, so it is expected to exist once the child got
    // past its open.
    outcome.err = ReadFile(logs / "stderr");
    return outcome;
}

// As Wait, but a run still going after `limit` is killed and counts as stuck (-1).
Fault WaitWithin(const TempDir& logs, pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT only peeks at the child's state without reaping it, so Wait below can still
        // collect the status. With WNOHANG and no change, waitid returns 0 but leaves si_pid zero;
        // that is why info starts zeroed and si_pid is compared.
        const bool ended =
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid;
        if (ended) {
            return Wait(logs, pid);
        }
        // Past the deadline the child is killed and reaped. Setting -1 instead of the 128 + 9 =
        // 137 that Wait reports tells a hang apart from a run that some other SIGKILL ended.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            Fault stuck = Wait(logs, pid);
            stuck.exitCode = -1;
            return stuck;
        }
        // Polls every 20 ms; with a 20 s limit that comes to about a thousand checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits (up to ten seconds) until the process catches the signal, so that a signal sent
// next meets the tool's handler and not the default action, however slowly the tool
// starts (sanitizer builds, a busy machine).
bool WaitUntilCatching(pid_t pid, int signal) {
    // Reads the SigCgt line of /proc/<pid>/status, a hexadecimal mask with bit n-1 set while
    // signal n has a handler. Between fork and execve the child still has the test process's
    // dispositions. execve resets caught signals to their default action, so after exec a set bit
    // comes from the tool's own handler.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    while (std::chrono::steady_clock::now() < deadline) {
        // A status file that cannot be found counts as "no handler yet", and the loop tries again.
        const std::string status = fs::exists(statusPath) ? ReadFile(statusPath) : std::string();
        const auto at = status.find("SigCgt:");
        if (at != std::string::npos) {
            // at + 7 skips the seven characters of "SigCgt:", and stoull skips the tab before
            // parsing hex. Example: SIGTERM is 15, so bit 14 (mask 0x4000) is tested.
            const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
            if ((caught >> (signal - 1)) & 1U) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Returns false after ten seconds. Callers ASSERT on the result, so no signal is sent to a
    // process that would still die of the default action.
    return false;
}

// Each test gets two fresh temporary folders: dir for the files under test and logs for the
// captured streams, so log files never show up in dir.Entries() checks.
class CliTest : public ::testing::Test {
protected:
    // Start and Wait in one step; the test thread blocks until the tool ends, with no time limit.
    Fault Run(const std::vector<std::string>& args, const Options& options = {}) {
        return Wait(logs, Start(logs, args, options));
    }
    // Only the environment is filled; input, output and the file size limit keep their defaults.
    static Options WithPassword(const std::string& password) {
        return Options{{{"VELMORA_PASSWORD", password}}};
    }
    // Absolute path of name inside dir, as the tool receives it. Expected messages quote these
    // same strings back.
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    TempDir logs;
};

// A non-ASCII password; the digit-format fixture all-bytes.key-Ключ-2.txt is the expected result
// of encrypting all-bytes.plain with it.
const std::string Password = "Ключ-2";
// An X25519 key pair made for these tests only.
const std::string SomeRecipient = "age1frn876wg08mwcwfmlxyalnuxqq34f7n37ttu9fjrvh3dpv2u6chspj78tc";
const std::string SomeSecretKey =
    "AGE-SECRET-KEY-16Z8GMDYN6HH85RL2J842F4WPA6P6X8YSFCFCXN8N5PWW4PML28RQ6K6UNZ";

} // namespace

// The version line is compared whole, newline included; the help text is checked only for the
// usage line of encrypt.
TEST_F(CliTest, VersionAndHelp) {
    const Fault version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "velmora-cli 1.1.0\n");
    const Fault help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("velmora-cli encrypt ИСТОЧНИК ПРИЕМНИК"), std::string::npos);
}

// /dev/full accepts the open but fails every write with ENOSPC. The text of --version and --help
// therefore cannot be written, and the run must report that on stderr with status 1 rather than
// exit 0.
TEST_F(CliTest, VersionAndHelpFailWhenTheirOutputCannotBeWritten) {
    Options full;
    full.output = "/dev/full";
    for (const char* option : {"--version", "--help"}) {
        const Fault outcome = Run({option}, full);
        EXPECT_EQ(outcome.exitCode, 1) << option;
        EXPECT_EQ(outcome.err, "velmora-cli: не удается вывести текст: на диске нет свободного "
                               "места.\n")
            << option;
    }
}

// Each argument list is malformed in its own way, and each must end with status 2 and point to
// --help. The environment password is set so that no case fails merely for lack of one.
TEST_F(CliTest, WrongUsageExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"encrypt"},
        {"encrypt", "a"},
        {"encrypt", "a", "b", "c"},
        {"scramble", "a", "b"},
        {"encrypt", "a", "b", "--bogus"},
        {"encrypt", "a", "b", "--password-file"},
        {"encrypt", "a", "b", "--password", "secret"},
        {"encrypt", "a", "b", "--passwd=secret"},
        {"encrypt", "-", "b", "--password-file", "-"},
        // Standard input gives one thing: the data, the password or one file of keys.
        {"decrypt", "-", "b", "--identity", "-"},
        {"encrypt", "-", "b", "--age", "-R", "-"},
        {"decrypt", "a", "b", "-i", "-", "-i", "-"},
        {"encrypt", "a", "b", "--passphrase=secret"},
        // The age format's options: not with --digits, only when encrypting, in range.
        {"encrypt", "a", "b", "--digits", "--armor"},
        {"encrypt", "a", "b", "--digits", "--recipient", SomeRecipient},
        {"encrypt", "a", "b", "--digits", "--work-factor", "10"},
        {"encrypt", "a", "b", "--digits", "--age"},
        {"encrypt", "a", "b", "--age", "--work-factor", "23"},
        {"encrypt", "a", "b", "--age", "--work-factor=0"},
        {"encrypt", "a", "b", "--age", "--work-factor", "1e1"},
        {"encrypt", "a", "b", "--age", "-r", SomeRecipient, "--work-factor", "10"},
        {"encrypt", "a", "b", "--age", "-r", SomeRecipient, "--password-file", "p"},
        {"encrypt", "a", "b", "--age", "--identity", "k"},
        {"encrypt", "a", "b", "--age", "--recipient"},
        {"decrypt", "a", "b", "--age"},
        {"decrypt", "a", "b", "--digits"},
        {"decrypt", "a", "b", "--armor"},
        {"keygen", "k", "--digits"},
        {"keygen", "k", "--password-file", "p"},
        {"decrypt", "a", "b", "--protect"},
        {"keygen"},
        {"keygen", "a", "b"},
        {"keygen", "-"},
        {"keygen", "k", "--force"},
        // Several sources go into a folder; a tar archive is unpacked from one file.
        {"encrypt", "--into", "d"},
        {"encrypt", "a", "--into"},
        {"encrypt", "a", "-", "--into", "d"},
        {"decrypt", "a", "--extract", "x", "--into", "d"},
        {"encrypt", "a", "--extract", "x"},
        {"decrypt", "a", "b", "--extract", "x"},
        {"keygen", "k", "--into", "d"},
    };
    for (const auto& args : cases) {
        const Fault outcome = Run(args, WithPassword(Password));
        EXPECT_EQ(outcome.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_NE(outcome.err.find("velmora-cli --help"), std::string::npos) << outcome.err;
        // "secret" is given as a password value in several cases; no message may quote it back,
        // and likewise the secret key.
        EXPECT_EQ(outcome.err.find("secret"), std::string::npos);
        EXPECT_EQ(outcome.err.find(SomeSecretKey), std::string::npos) << outcome.err;
    }
    // No case may create anything in dir, not even an empty target.
    EXPECT_TRUE(dir.Entries().empty());
}

// The digit-format result is compared byte for byte with a stored fixture, so encrypting must give
// the same output for the same password and input.
TEST_F(CliTest, EncryptsAndDecryptsWithThePasswordFromTheEnvironment) {
    const Fault encrypted =
        Run({"encrypt", DataFile("all-bytes.plain").string(), Path("enc.txt"), "--digits"},
            WithPassword(Password));
    EXPECT_EQ(encrypted.exitCode, 0) << encrypted.err;
    EXPECT_EQ(encrypted.err, ""); // no progress bar without a terminal
    EXPECT_EQ(ReadFile(dir / "enc.txt"), ReadFile(DataFile("all-bytes.key-Ключ-2.txt")));

    // Decrypting the new file with the same password must restore the original bytes exactly.
    const Fault decrypted = Run({"decrypt", Path("enc.txt"), Path("back")}, WithPassword(Password));
    EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(DataFile("all-bytes.plain")));
}

TEST_F(CliTest, PasswordFileComesFirstAndGivesItsFirstLine) {
    // Written by a Windows editor: a byte-order mark and CR LF.
    WriteFile(dir / "pass", "\xEF\xBB\xBF" + Password + "\r\nnot this line\r\n");
    // The environment holds a different password. A result that still matches the Ключ-2 fixture
    // shows that the file's first line won, with its byte-order mark and CR stripped.
    const Fault outcome = Run({"encrypt", DataFile("all-bytes.plain").string(), Path("enc.txt"),
                               "--password-file", Path("pass"), "--digits"},
                              WithPassword("not this password"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir / "enc.txt"), ReadFile(DataFile("all-bytes.key-Ключ-2.txt")));

    // A missing password file is a failure (status 1), not a usage error (2); this run has no
    // environment password.
    const Fault missing = Run({"encrypt", DataFile("all-bytes.plain").string(), Path("x"),
                               "--password-file=" + Path("no-such-file"), "--digits"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Не удается открыть файл пароля"), std::string::npos) << missing.err;
}

// Four ways a standard stream stands in for a file; each result is checked against fixtures or a
// round trip.
TEST_F(CliTest, DashIsStandardInputAsSourceAndStandardOutputAsTarget) {
    const std::string encrypted = ReadFile(DataFile("all-bytes.key-Ключ-2.txt"));
    Options fromInput = WithPassword(Password);
    // The child opens this path as descriptor 0, so "-" as the source reads the plain fixture, and
    // the ciphertext lands in stdout.txt.
    fromInput.input = DataFile("all-bytes.plain").string();
    fromInput.output = Path("stdout.txt");
    EXPECT_EQ(Run({"encrypt", "-", "-", "--digits"}, fromInput).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "stdout.txt"), encrypted);

    Options toOutput = WithPassword(Password);
    toOutput.output = Path("plain");
    EXPECT_EQ(
        Run({"decrypt", DataFile("all-bytes.key-Ключ-2.txt").string(), "-"}, toOutput).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "plain"), ReadFile(DataFile("all-bytes.plain")));

    // The password from standard input and the data from a file.
    WriteFile(dir / "password", Password + "\n");
    Options passwordInput;
    passwordInput.input = Path("password");
    EXPECT_EQ(Run({"encrypt", DataFile("all-bytes.plain").string(), Path("enc"), "--password-file",
                   "-", "--digits"},
                  passwordInput)
                  .exitCode,
              0);
    EXPECT_EQ(ReadFile(dir / "enc"), encrypted);

    // Recipients and then the identity from standard input.
    const std::string key = ReadFile(DataFile("age/key.txt"));
    // Cuts the public key out of the key file: it starts at the first "age1" and its length is the
    // distance to the next newline, so the newline itself is left out.
    const auto publicKey = key.find("age1");
    WriteFile(dir / "recipients", key.substr(publicKey, key.find('\n', publicKey) - publicKey));
    Options recipientsInput;
    recipientsInput.input = Path("recipients");
    const Fault sealed =
        Run({"encrypt", DataFile("all-bytes.plain").string(), Path("sealed"), "--age", "-R", "-"},
            recipientsInput);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    Options identityInput;
    identityInput.input = DataFile("age/key.txt").string();
    // The whole key file comes in on standard input and is named -i -.
    const Fault opened = Run({"decrypt", Path("sealed"), Path("opened"), "-i", "-"}, identityInput);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(ReadFile(dir / "opened"), ReadFile(DataFile("all-bytes.plain")));
}

// With no password variable and, after setsid, no terminal, the tool cannot get a password. That
// is a usage problem (status 2), and no target is created.
TEST_F(CliTest, WithoutPasswordOrTerminalItRefusesClearly) {
    const Fault outcome =
        Run({"encrypt", DataFile("all-bytes.plain").string(), Path("enc.txt"), "--digits"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find("VELMORA_PASSWORD"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(dir / "enc.txt"));
}

// Without --force the file holding "keep" stays untouched. The forced run uses password "A", whose
// expected output is the two-bytes.key-A.txt fixture.
TEST_F(CliTest, ExistingTargetIsReplacedOnlyWithForce) {
    WriteFile(dir / "enc.txt", "keep");
    const std::vector<std::string> args{"encrypt", DataFile("two-bytes.plain").string(),
                                        Path("enc.txt"), "--digits"};
    const Fault refused = Run(args, WithPassword(Password));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("уже существует"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(dir / "enc.txt"), "keep");

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    EXPECT_EQ(Run(forced, WithPassword("A")).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "enc.txt"), ReadFile(DataFile("two-bytes.key-A.txt")));
}

// Both passwords succeed, and only "abc" must bring the warning. --force lets the second run
// overwrite the first run's result.
TEST_F(CliTest, ShortPasswordIsWarnedAbout) {
    for (const char* password : {"abc", "ключ"}) {
        const Fault outcome = Run({"encrypt", DataFile("two-bytes.plain").string(), Path("enc.txt"),
                                   "--force", "--digits"},
                                  WithPassword(password));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        const bool warned = outcome.err.find("легко подобрать") != std::string::npos;
        EXPECT_EQ(warned, std::string(password) == "abc") << password;
    }
}

// The message is compared whole: a single line ending in LF, with no CR and none of the password's
// words in it. No output file is left behind.
TEST_F(CliTest, FailureExitsWithOneAndNeverShowsThePassword) {
    const std::string secret = "секретный пароль 42";
    const Fault outcome =
        Run({"decrypt", DataFile("bad-not-digits.key-A.txt").string(), Path("out")},
            WithPassword(secret));
    EXPECT_EQ(outcome.exitCode, 1);
    // One line: the reason, and the advice a decoding failure gets.
    EXPECT_EQ(outcome.err, "velmora-cli: Строка 2 не является строкой из 7–9 цифр «0» и «1»: "
                           "возможно, это не зашифрованный файл. Убедитесь в правильности "
                           "пароля.\n");
    EXPECT_EQ(outcome.err.find("\r"), std::string::npos);
    EXPECT_EQ(outcome.err.find("секретный"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// 100,000 bytes of input against a 64 KiB (65,536 byte) limit makes a write fail partway through.
// Status 1, not 128 + SIGXFSZ, shows the limit is treated as a write error. The old target keeps
// "keep", and dir holds only in and out, so no partial file remains.
TEST_F(CliTest, FileSizeLimitIsAWriteErrorThatKeepsTheTarget) {
    WriteFile(dir / "in", SampleBytes(100'000));
    WriteFile(dir / "out", "keep");
    Options options = WithPassword(Password);
    options.fileSizeLimit = 64 * 1024;
    const Fault outcome = Run({"encrypt", Path("in"), Path("out"), "--force", "--digits"}, options);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("превышен допустимый размер файла"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(ReadFile(dir / "out"), "keep");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "out"}));
}

// The FIFO keeps the tool mid-run: it has read some data and blocks waiting for more while the
// writer stays open. Each listed signal must end the run with 128 + signal and the interruption
// message, leave out as it was and leave no other file.
TEST_F(CliTest, SignalsStopCleanlyWithTheShellsExitStatus) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    WriteFile(dir / "out", "keep");
    const std::string chunk = SampleBytes(300'000);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2}) {
        const pid_t pid = Start(logs, {"encrypt", Path("pipe"), Path("out"), "--force", "--digits"},
                                WithPassword(Password));
        // The tool reads what it gets and then waits for more, in the middle of its run.
        const int writer = ::open((dir / "pipe").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // A blocking write of 300,000 bytes is larger than a Linux pipe's default 64 KiB buffer,
        // so it returns only after the tool has been reading.
        ASSERT_EQ(::write(writer, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        ASSERT_TRUE(WaitUntilCatching(pid, signal));
        // 300 ms for the tool to get back into its blocking read before the signal arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, signal);
        // The writer is closed only after the tool ended; closing it first would give the tool end
        // of file and let it finish normally.
        const Fault outcome = Wait(logs, pid);
        ::close(writer);
        // Example: SIGINT is 2, so the expected status is 130; SIGTERM (15) gives 143.
        EXPECT_EQ(outcome.exitCode, 128 + signal) << strsignal(signal);
        EXPECT_EQ(outcome.err.rfind("velmora-cli: операция прервана", 0), 0U) << outcome.err;
        EXPECT_EQ(ReadFile(dir / "out"), "keep");
        // Only the two files the test made remain after each signal, so no temporary result
        // survives the stop.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out", "pipe"})) << strsignal(signal);
    }
}

TEST_F(CliTest, APasswordFromTheEnvironmentLeavesTheEnvironment) {
    // Other programs of the same user can read a running process's environment: the
    // variable goes at start, also from a run that has no use for it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string chunk = SampleBytes(10'000);
    // The first run needs the password. The second is sealed to a recipient and never uses the
    // password, yet it must drop the variable just the same.
    const std::vector<std::string> runs[] = {
        {"encrypt", Path("pipe"), Path("out"), "--force", "--digits"},
        {"encrypt", Path("pipe"), Path("out"), "--force", "--age", "-r", SomeRecipient},
    };
    for (const auto& arguments : runs) {
        const pid_t pid = Start(logs, arguments, WithPassword(Password));
        // The tool opens its source once it has the password: from then on it is running.
        const int writer = ::open((dir / "pipe").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // Read while the tool is blocked on its FIFO source. LANG still being there shows the
        // environment is readable, so the missing password proves it was removed.
        const std::string environment = ReadFile("/proc/" + std::to_string(pid) + "/environ");
        EXPECT_NE(environment.find("LANG=C.UTF-8"), std::string::npos);
        EXPECT_EQ(environment.find(Password), std::string::npos) << arguments.back();
        ASSERT_EQ(::write(writer, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        ::close(writer);
        // After the chunk and the close the tool sees end of file and must finish with 0.
        ASSERT_EQ(Wait(logs, pid).exitCode, 0);
    }
    // The last run's result opens with the key.
    WriteFile(dir / "key", SomeSecretKey + "\n");
    // Decrypting with only the secret key file and no password source: out holds the second run's
    // result, sealed to SomeRecipient.
    ASSERT_EQ(Run({"decrypt", Path("out"), Path("back"), "-i", Path("key")}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "back"), chunk);
}

// Whatever it waits for, a stop says so in one line: the stop's, without a failure of
// the file it waited for besides.
TEST_F(CliTest, SignalsStopTheWaitForASourcePasswordOrKeyFile) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteFile(dir / "password", Password + "\n");
    fs::create_directory(dir / "results");
    const std::string plain = DataFile("two-bytes.plain").string();
    const std::string sealed = DataFile("age/hello.key.age").string();
    // Nine runs, each of which blocks on the FIFO as its data source, password file, recipients
    // file or identity. None of them sets VELMORA_PASSWORD.
    const std::vector<std::string> waits[] = {
        {"encrypt", Path("fifo"), Path("out"), "--password-file", Path("password"), "--digits"},
        {"encrypt", Path("fifo"), Path("out"), "--age", "--password-file", Path("password")},
        {"encrypt", Path("fifo"), "--into", Path("results"), "--password-file", Path("password"),
         "--digits"},
        {"encrypt", Path("fifo"), "--into", Path("results"), "--age", "--password-file",
         Path("password")},
        {"decrypt", Path("fifo"), "--into", Path("results"), "--password-file", Path("password")},
        {"decrypt", Path("fifo"), "--extract", Path("unpacked"), "--password-file",
         Path("password")},
        {"encrypt", plain, Path("out"), "--password-file", Path("fifo"), "--digits"},
        {"encrypt", plain, Path("out"), "--age", "--recipients-file", Path("fifo")},
        {"decrypt", sealed, Path("out"), "--identity", Path("fifo")},
    };
    for (const auto& arguments : waits) {
        // A FIFO nobody opens, and one whose writer never writes.
        for (const bool withWriter : {false, true}) {
            for (const int signal : {SIGINT, SIGTERM}) {
                const pid_t pid = Start(logs, arguments);
                // With a writer, the test's open blocks until the tool opens the FIFO for reading,
                // and the tool then waits in a read. Without one, the tool itself blocks in its
                // open, which nothing will end.
                const int writer = withWriter ? ::open((dir / "fifo").c_str(), O_WRONLY) : -1;
                ASSERT_TRUE(WaitUntilCatching(pid, signal));
                // Time to reach the blocking wait for the file.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(pid, signal);
                const Fault outcome = Wait(logs, pid);
                // Closed only after the run ended, so the tool never gets end of file from it.
                if (writer >= 0) {
                    ::close(writer);
                }
                EXPECT_EQ(outcome.exitCode, 128 + signal)
                    << ::testing::PrintToString(arguments) << ' ' << withWriter << outcome.err;
                EXPECT_EQ(outcome.err.rfind("velmora-cli: операция прервана", 0), 0U)
                    << ::testing::PrintToString(arguments) << ' ' << withWriter << outcome.err;
                // Exactly one newline: the interruption line alone, with no second report about
                // the file it was waiting for.
                EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
                    << outcome.err;
            }
        }
    }
    // Across all 36 runs (nine commands, two writer modes, two signals), neither out nor unpacked
    // was created, and nothing appeared in results.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo", "password", "results"}));
    EXPECT_TRUE(fs::is_empty(dir / "results"));
}

// 4096 bytes is the longest password any source may give. 4097 is refused alike from a file and
// from the environment, and /dev/zero, which never ends and has no line break, is refused too.
TEST_F(CliTest, EveryPasswordSourceHasOneLengthLimit) {
    const std::string longest(4096, 'k');
    const std::string tooLong = longest + "k";
    WriteFile(dir / "longest", longest + "\n");
    // The CR LF is stripped as a line end, so this file still gives 4096 + 1 = 4097 bytes.
    WriteFile(dir / "too-long", tooLong + "\r\n");
    // The first line is empty, so the password is missing; the second line is never used.
    WriteFile(dir / "empty", "\nsecond line\n");
    struct Case {
        std::vector<std::string> passwordArgs;
        Options options;
        const char* error; // nullptr: accepted
    };
    Options fromStandardInput;
    fromStandardInput.input = Path("longest");
    const Case cases[] = {
        {{"--password-file", Path("longest")}, {}, nullptr},
        {{"--password-file", "-"}, fromStandardInput, nullptr},
        {{}, WithPassword(longest), nullptr},
        {{"--password-file", Path("too-long")}, {}, "пароль длиннее 4096 байт"},
        {{}, WithPassword(tooLong), "пароль длиннее 4096 байт"},
        {{"--password-file", "/dev/zero"}, {}, "пароль длиннее 4096 байт"},
        {{"--password-file", Path("empty")}, {}, "пароль не задан"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"encrypt", DataFile("two-bytes.plain").string(), Path("out"),
                                      "--force", "--digits"};
        args.insert(args.end(), c.passwordArgs.begin(), c.passwordArgs.end());
        const Fault outcome = Run(args, c.options);
        const std::string label = ::testing::PrintToString(c.passwordArgs);
        if (c.error == nullptr) {
            EXPECT_EQ(outcome.exitCode, 0) << label << outcome.err;
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 1) << label;
        // rfind with start position 0 is a starts-with test: the message must begin with the
        // tool's prefix and the expected reason.
        EXPECT_EQ(outcome.err.rfind(std::string("velmora-cli: ") + c.error, 0), 0U)
            << label << outcome.err;
        // No part of the long password may be quoted back in the message.
        EXPECT_EQ(outcome.err.find("kkkk"), std::string::npos);
    }
}

TEST_F(CliTest, KeygenWritesAPrivateIdentityOnceAndPrintsItsPublicKey) {
    const Fault made = Run({"keygen", Path("key.txt")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // stdout is the public key with its trailing newline, and it is looked for inside the key
    // file's comment line exactly as printed.
    ASSERT_TRUE(made.out.starts_with("age1")) << made.out;
    const std::string key = ReadFile(dir / "key.txt");
    EXPECT_NE(key.find("# public key: " + made.out), std::string::npos) << key;
    EXPECT_NE(key.find("\nAGE-SECRET-KEY-1"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "key.txt").c_str(), &status), 0);
    // Only owner read and write. The mask 07777 also covers the setuid, setgid and sticky bits, so
    // none of those may be set.
    EXPECT_EQ(status.st_mode & 07777, 0600U);

    // Never over an existing file, nor through a symbolic link planted at the name.
    fs::create_symlink(dir / "elsewhere", dir / "link");
    // The link points at a name that does not exist; keygen must refuse it as it refuses the real
    // file, and must print nothing on stdout.
    for (const char* name : {"key.txt", "link"}) {
        const Fault refused = Run({"keygen", Path(name)});
        EXPECT_EQ(refused.exitCode, 1) << name;
        EXPECT_NE(refused.err.find("уже существует"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(ReadFile(dir / "key.txt"), key);
    // elsewhere was never created through the link, and the first key's content is unchanged.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"key.txt", "link"}));

    const Fault second = Run({"keygen", Path("key2.txt")});
    EXPECT_EQ(second.exitCode, 0);
    // A second keygen run gives a different key pair.
    EXPECT_NE(second.out, made.out);
}

TEST_F(CliTest, AgeFilesRoundTripWithAnyPassphraseAndWithKeys) {
    WriteFile(dir / "plain", SampleBytes(70'000));
    const std::string anyText = "ключ 🔑 中文";
    // --work-factor 10 keeps the scrypt work small; any UTF-8 text, emoji included, serves as the
    // passphrase.
    const Fault encrypted =
        Run({"encrypt", Path("plain"), Path("p.age"), "--age", "--work-factor", "10"},
            WithPassword(anyText));
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    EXPECT_TRUE(ReadFile(dir / "p.age").starts_with("age-encryption.org/v1\n"));
    const Fault decrypted = Run({"decrypt", Path("p.age"), Path("p.back")}, WithPassword(anyText));
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_EQ(ReadFile(dir / "p.back"), ReadFile(dir / "plain"));

    const Fault key = Run({"keygen", Path("key.txt")});
    ASSERT_EQ(key.exitCode, 0) << key.err;
    // The comment line, the blank line and the leading spaces must all be skipped; key.out already
    // ends in a newline.
    WriteFile(dir / "recipients", "# who may read\n\n" + SomeRecipient + "\n  " + key.out);
    const Fault toKeys = Run({"encrypt", Path("plain"), Path("k.age"), "--age", "--armor",
                              "--recipients-file", Path("recipients")});
    ASSERT_EQ(toKeys.exitCode, 0) << toKeys.err;
    EXPECT_TRUE(ReadFile(dir / "k.age").starts_with("-----BEGIN AGE ENCRYPTED FILE-----"));
    const Fault withKey =
        Run({"decrypt", Path("k.age"), Path("k.back"), "--identity", Path("key.txt")});
    ASSERT_EQ(withKey.exitCode, 0) << withKey.err;
    EXPECT_EQ(ReadFile(dir / "k.back"), ReadFile(dir / "plain"));

    // A passphrase does not open a file written to keys, nor a wrong one a passphrase file.
    const std::pair<const char*, const char*> refusals[] = {
        {"k.age", "нужен файл ключа"},
        {"p.age", "Неверный пароль или ключ"},
    };
    // A passphrase given for a key-sealed file is told that a key file is needed. A wrong
    // passphrase for a passphrase-sealed file is reported as a wrong password or key. Neither
    // leaves a "none" file.
    for (const auto& [file, message] : refusals) {
        const Fault refused = Run({"decrypt", Path(file), Path("none")}, WithPassword(Password));
        EXPECT_EQ(refused.exitCode, 1) << file;
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir / "none"));
    }
    // Without any password source, a file written to keys alone (armored and binary, and
    // one whose thousand recipients make a header of some 100 KB) is refused
    // for want of a key file, not of a password nobody could use.
    std::string many;
    // One thousand copies of the same recipient line make the large header.
    for (int i = 0; i < 1000; ++i) {
        many += key.out;
    }
    WriteFile(dir / "many", many);
    ASSERT_EQ(
        Run({"encrypt", Path("plain"), Path("many.age"), "--age", "-R", Path("many")}).exitCode, 0);
    // None of these runs has any password source, and each must fail with 1 asking for a key file,
    // never with 2 for a missing password.
    for (const std::string& file :
         {Path("k.age"), DataFile("age/hello.key.age").string(), Path("many.age")}) {
        const Fault refused = Run({"decrypt", file, Path("none")});
        EXPECT_EQ(refused.exitCode, 1) << file;
        EXPECT_NE(refused.err.find("нужен файл ключа"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir / "none"));
    }
}

// Every bad recipient is a failure (status 1), as with age, named by its place: the
// line of a recipients file, the number of a --recipient.
TEST_F(CliTest, BadRecipientsAreRefusedWithTheirPlace) {
    // Each bad key is the second -r, after a valid one, so every message must say number 2. None
    // of the outputs may contain the secret key.
    const std::pair<std::string, const char*> keys[] = {
        {"age1notakey", "--recipient номер 2: это не открытый ключ"},
        {SomeSecretKey, "--recipient номер 2: это секретный ключ"},
        {LowOrderRecipient, "--recipient номер 2: этот открытый ключ age недопустим: точка малого"},
        {PluginRecipient, "--recipient номер 2: это открытый ключ не для этой программы: для него "
                          "нужен модуль age-plugin-yubikey"},
    };
    WriteFile(dir / "plain", "data");
    for (const auto& [key, message] : keys) {
        const Fault outcome =
            Run({"encrypt", Path("plain"), Path("out"), "--age", "-r", SomeRecipient, "-r", key});
        EXPECT_EQ(outcome.exitCode, 1) << message;
        EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(SomeSecretKey), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // An SSH private key, and its public line with options before it as authorized_keys
    // may hold it (age refuses such lines too).
    ASSERT_EQ(RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                          Path("id_ed25519")})
                  .exitCode,
              0);
    // Made by ssh-keygen with -N "" (no passphrase), next to its .pub file in dir.
    const std::string privateKey = ReadFile(dir / "id_ed25519");
    // 40 characters from the start of the key's second line, the first line being the BEGIN
    // marker. No error message may contain them.
    const std::string privateLine = privateKey.substr(privateKey.find('\n') + 1, 40);
    const std::string publicLine = ReadFile(dir / "id_ed25519.pub");
    struct Case {
        std::string content;
        const char* message;
    };
    const Case cases[] = {
        {"# nobody yet\n\n", "нет ни одного ключа"},
        {privateKey, "строка 1: это закрытый ключ SSH, а нужен открытый (строка из файла .pub: "
                     "ssh-ed25519 AAAA... или ssh-rsa AAAA...); закрытый ключ никому не "
                     "передают.\n"},
        {"from=\"10.0.0.1\",no-pty " + publicLine,
         "строка 1: строка authorized_keys с параметрами перед ключом (from=\"...\", "
         "command=\"...\" и т. п.) не принимается: оставьте в строке только тип ключа, сам "
         "ключ и комментарий.\n"},
        {"# keys\r\n" + SomeRecipient + "\r\n\r\nage1bad\r\n", "строка 4: это не открытый ключ"},
        {SomeSecretKey + "\n", "строка 1: это секретный ключ"},
        {SomeRecipient + "\n" + LowOrderRecipient + "\n",
         "строка 2: этот открытый ключ age недопустим"},
        {"\n\n" + PluginRecipient + "\n", "строка 3: это открытый ключ не для этой программы: для "
                                          "него нужен модуль age-plugin-yubikey"},
    };
    WriteFile(dir / "plain", "data");
    for (const Case& c : cases) {
        WriteFile(dir / "recipients", c.content);
        const Fault outcome =
            Run({"encrypt", Path("plain"), Path("out"), "--age", "-R", Path("recipients")});
        EXPECT_EQ(outcome.exitCode, 1) << c.message;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(SomeSecretKey), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(privateLine), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// What is wrong with a key file, or with a file given to unpack, is said of that file,
// with its name: one line, status 1, nothing left behind.
TEST_F(CliTest, KeyFileAndUnpackingFaultsNameTheFileToBlame) {
    WriteFile(dir / "plain", "data");
    ASSERT_EQ(Run({"encrypt", Path("plain"), Path("digits"), "--digits"}, WithPassword(Password))
                  .exitCode,
              0);
    // -a 16 sets 16 KDF rounds, and the key is protected with Password.
    ASSERT_EQ(RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-a", "16", "-N", Password,
                          "-f", Path("protected")})
                  .exitCode,
              0);
    ASSERT_EQ(RunProgram(
                  {"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", Path("plain-key")})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"encrypt", Path("plain"), Path("sealed"), "--age", "-R", Path("plain-key.pub")})
                  .exitCode,
              0);
    // The protected key with its bcrypt round count set to 0x80000000, which is 2147483648, the
    // figure the expected message quotes.
    OpensshKeyFields rounds = SplitKey(ReadFile(dir / "protected"));
    SetBcryptRounds(rounds, 0x80000000u);
    WriteFile(dir / "rounds", JoinKey(rounds));
    OpensshKeyFields secret = SplitKey(ReadFile(dir / "plain-key"));
    // One bit of the Ed25519 secret section flipped with XOR 1.
    secret.section[Ed25519SectionSecret] ^= 1;
    WriteFile(dir / "secret", JoinKey(secret));
    OpensshKeyFields type = SplitKey(ReadFile(dir / "plain-key"));
    // One byte of the public key field replaced with 0x03.
    type.publicKey[4] = '\x03';
    WriteFile(dir / "type", JoinKey(type));
    // Each altered key file is left readable and writable by its owner only.
    for (const char* key : {"rounds", "secret", "type"}) {
        fs::permissions(dir / key, fs::perms::owner_read | fs::perms::owner_write);
    }
    const auto before = dir.Entries();
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"decrypt", Path("digits"), "--extract", Path("new")},
         "Файл «" + Path("digits") +
             "» не записан в формате age: распаковать в папку можно только архив, "
             "зашифрованный в формате age."},
        {{"decrypt", Path("sealed"), Path("out"), "-i", Path("rounds")},
         "Закрытый ключ SSH «" + Path("rounds") +
             "» требует 2147483648 раундов bcrypt для проверки пароля, а эта программа "
             "принимает не больше 10000 (ssh-keygen по умолчанию пишет 16): проверка длилась бы "
             "слишком долго. Ключ не прочитан."},
        {{"decrypt", Path("sealed"), Path("out"), "-i", Path("secret")},
         "Файл ключа «" + Path("secret") +
             "» — закрытый ключ SSH, но его секретная часть повреждена или не соответствует "
             "открытой: ключ не прочитан."},
        {{"decrypt", Path("sealed"), Path("out"), "-i", Path("type")},
         "Файл ключа «" + Path("type") +
             "» похож на закрытый ключ SSH, но прочитать его не удается: он поврежден или "
             "записан в неизвестном виде."},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const Fault outcome = Run(c.args, WithPassword(Password));
        // Every refusal must come within 2 s, so the huge round count is judged before any bcrypt
        // work. The message is one exact line, and dir keeps the entries it had before.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_EQ(outcome.err, "velmora-cli: " + c.said + "\n");
        EXPECT_EQ(dir.Entries(), before) << c.said;
    }
}

// A protected key asking as many bcrypt rounds as allowed (over a minute of work): a
// signal ends the wait for it at once, with the shell's status and nothing written.
TEST_F(CliTest, SignalsStopTheBcryptOfAProtectedKey) {
    ASSERT_EQ(RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-a", "16", "-N", Password,
                          "-f", Path("slow")})
                  .exitCode,
              0);
    OpensshKeyFields fields = SplitKey(ReadFile(dir / "slow"));
    // Rounds set to the tool's own upper limit, so the key is accepted and a long bcrypt really
    // runs.
    SetBcryptRounds(fields, CryptMod::age::MaxBcryptRounds);
    WriteFile(dir / "slow", JoinKey(fields));
    WriteFile(dir / "plain", "data");
    ASSERT_EQ(
        Run({"encrypt", Path("plain"), Path("sealed"), "--age", "-R", Path("slow.pub")}).exitCode,
        0);
    const auto before = dir.Entries();
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t pid = Start(logs, {"decrypt", Path("sealed"), Path("out"), "-i", Path("slow")},
                                WithPassword(Password));
        ASSERT_TRUE(WaitUntilCatching(pid, signal));
        // Time to read the key and start its bcrypt.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The clock starts when the signal is sent: the run must end within a second, though the
        // bcrypt would take far longer.
        const auto sent = std::chrono::steady_clock::now();
        ::kill(pid, signal);
        const Fault outcome = Wait(logs, pid);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1))
            << strsignal(signal);
        EXPECT_EQ(outcome.exitCode, 128 + signal) << strsignal(signal) << outcome.err;
        // The exact single line, with no further report about the key file it was reading.
        EXPECT_EQ(outcome.err, "velmora-cli: операция прервана.\n");
        EXPECT_EQ(dir.Entries(), before) << strsignal(signal);
    }
}

namespace {

// velmora-cli on a pseudo-terminal of its own, answering its prompts.
class TerminalSession : public PtySession {
public:
    // Only PATH is passed, with no VELMORA_PASSWORD, so on the pseudo-terminal the tool has to
    // prompt.
    explicit TerminalSession(const std::vector<std::string>& args)
        : PtySession(WithProgram(args), {"PATH=/usr/bin:/bin"}) {}

private:
    // Puts the tool's path first as argv[0], as Start does.
    static std::vector<std::string> WithProgram(const std::vector<std::string>& args) {
        std::vector<std::string> argv{VELMORA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

} // namespace

TEST_F(CliTest, AsksForThePasswordTwiceWithoutEchoOnATerminal) {
    const std::string secret = "тайное слово 9";
    TerminalSession session(
        {"encrypt", DataFile("all-bytes.plain").string(), Path("enc.txt"), "--digits"});
    ASSERT_TRUE(session.WaitFor("Пароль: ")) << session.seen();
    session.Type(secret);
    ASSERT_TRUE(session.WaitFor("Повторите пароль: ")) << session.seen();
    session.Type(secret);
    EXPECT_EQ(session.Finish(), 0) << session.seen();
    // seen() holds everything the terminal displayed; the typed password must not be among it.
    EXPECT_EQ(session.seen().find(secret), std::string::npos) << session.seen();
    // A progress display reaching 100 % must appear here, whereas the runs without a terminal
    // leave stderr empty.
    EXPECT_NE(session.seen().find("100 %"), std::string::npos) << session.seen();

    // The password typed twice is the one that decrypts the result.
    const Fault back = Run({"decrypt", Path("enc.txt"), Path("back")}, WithPassword(secret));
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(DataFile("all-bytes.plain")));
}

// For both decrypt and encrypt, an empty answer ends with 1 at once, with no confirmation prompt
// and no yes/no question, and dir stays empty.
TEST_F(CliTest, OnATerminalAnEmptyPasswordIsRefusedAtOnce) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"decrypt", DataFile("two-bytes.key-A.txt").string(),
                                   Path("out")},
          std::vector<std::string>{"encrypt", DataFile("two-bytes.plain").string(), Path("out"),
                                   "--digits"}}) {
        TerminalSession session(args);
        ASSERT_TRUE(session.WaitFor("Пароль: "));
        session.Type("");
        EXPECT_EQ(session.Finish(), 1);
        EXPECT_NE(session.seen().find("velmora-cli: пароль не задан."), std::string::npos)
            << session.seen();
        EXPECT_EQ(session.seen().find("Повторите пароль"), std::string::npos) << session.seen();
        EXPECT_EQ(session.seen().find("(да/нет)"), std::string::npos) << session.seen();
    }
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(CliTest, OnATerminalAPromptLeftWithoutAnAnswerEndsItsLine) {
    struct Case {
        const char* how;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"SIGTERM", 143, "velmora-cli: операция прервана."},
        {"Ctrl-D", 1, "velmora-cli: пароль не введен."},
    };
    for (const Case& c : cases) {
        TerminalSession session(
            {"encrypt", DataFile("two-bytes.plain").string(), Path("out"), "--digits"});
        ASSERT_TRUE(session.WaitFor("Пароль: "));
        // The expected status picks the action: 143 = 128 + SIGTERM is the signal case.
        if (c.exitCode == 143) {
            session.Signal(SIGTERM);
        } else {
            // Byte 0x04 is Ctrl-D, the terminal's end-of-file character in canonical mode.
            session.Press("\x04");
        }
        EXPECT_EQ(session.Finish(), c.exitCode) << c.how;
        // The message starts a line of its own, not after the prompt.
        EXPECT_NE(session.seen().find(std::string("\n") + c.message), std::string::npos)
            << c.how << ": " << session.seen();
    }
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(CliTest, OnATerminalASourceThatCannotBeReadIsSaidBeforeThePasswordIsAsked) {
    fs::create_directory(dir / "folder");
    const std::tuple<std::string, int, const char*> cases[] = {
        {Path("missing"), 1, "файл или папка не найдены"},
        {Path("folder"), 1, "шифруется только в формате age"},
    };
    // There is no WaitFor: each run must end on its own with 1, its reason shown and no password
    // prompt anywhere in the output.
    for (const auto& [source, status, message] : cases) {
        TerminalSession session({"encrypt", source, Path("out"), "--digits"});
        EXPECT_EQ(session.Finish(), status) << source;
        EXPECT_NE(session.seen().find(message), std::string::npos) << session.seen();
        EXPECT_EQ(session.seen().find("Пароль"), std::string::npos) << session.seen();
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder"});
}

TEST_F(CliTest, OnATerminalMismatchedOrDeclinedPasswordsStopTheRun) {
    {
        TerminalSession session(
            {"encrypt", DataFile("two-bytes.plain").string(), Path("enc.txt"), "--digits"});
        ASSERT_TRUE(session.WaitFor("Пароль: "));
        session.Type("first try");
        ASSERT_TRUE(session.WaitFor("Повторите пароль: "));
        session.Type("second try");
        EXPECT_EQ(session.Finish(), 1);
        EXPECT_NE(session.seen().find("пароли не совпадают"), std::string::npos) << session.seen();
    }
    {
        TerminalSession session({"decrypt", DataFile("two-bytes.key-A.txt").string(), Path("out")});
        ASSERT_TRUE(session.WaitFor("Пароль: "));
        session.Type("A");
        // Decrypting with password A reaches a yes/no question; answering "нет" ends the run with
        // 1 and writes no out.
        ASSERT_TRUE(session.WaitFor("(да/нет)")) << session.seen();
        session.Type("нет");
        EXPECT_EQ(session.Finish(), 1);
    }
    EXPECT_TRUE(dir.Entries().empty());
}

// Binary age output to a terminal is a usage error (2), and no header reaches the screen. With
// --armor the same run prompts and prints the armored text between its BEGIN and END lines.
TEST_F(CliTest, OnATerminalAgeIsWrittenOnlyArmored) {
    {
        TerminalSession binary({"encrypt", DataFile("two-bytes.plain").string(), "-", "--age"});
        EXPECT_EQ(binary.Finish(), 2) << binary.seen();
        EXPECT_NE(binary.seen().find("не выводится в терминал"), std::string::npos)
            << binary.seen();
        EXPECT_EQ(binary.seen().find("age-encryption.org"), std::string::npos);
    }
    const std::string secret = "тайное слово 9";
    TerminalSession armored({"encrypt", DataFile("two-bytes.plain").string(), "-", "--age",
                             "--armor", "--work-factor", "10"});
    ASSERT_TRUE(armored.WaitFor("Пароль: ")) << armored.seen();
    armored.Type(secret);
    ASSERT_TRUE(armored.WaitFor("Повторите пароль: ")) << armored.seen();
    armored.Type(secret);
    EXPECT_EQ(armored.Finish(), 0) << armored.seen();
    EXPECT_NE(armored.seen().find("-----BEGIN AGE ENCRYPTED FILE-----"), std::string::npos)
        << armored.seen();
    EXPECT_NE(armored.seen().find("-----END AGE ENCRYPTED FILE-----"), std::string::npos);
    EXPECT_TRUE(dir.Entries().empty());
}

// A FIFO is read once, by its own run: nothing looks at its start before, which would
// take bytes from the run (and wait for them where no stop reaches).
TEST_F(CliTest, IntoAFolderAFifoSourceIsReadWholeByItsRun) {
    // Small enough for the FIFO to take it whole before anything reads.
    const std::string plain = SampleBytes(1000, 5);
    WriteFile(dir / "plain", plain);
    // Once in the digit format and once in age, each round with a fresh FIFO and a fresh result
    // folder.
    for (const bool age : {false, true}) {
        std::vector<std::string> sealing{"encrypt", Path("plain"), Path("sealed"), "--force"};
        sealing.push_back(age ? "--age" : "--digits");
        ASSERT_EQ(Run(sealing, WithPassword(Password)).exitCode, 0);
        const std::string sealed = ReadFile(dir / "sealed");
        fs::create_directory(dir / "open");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        const pid_t pid =
            Start(logs, {"decrypt", Path("fifo"), "--into", Path("open")}, WithPassword(Password));
        // This open blocks until the tool opens the FIFO for reading. The whole sealed file then
        // fits the pipe buffer, so the write and the close complete at once.
        const int writer = ::open((dir / "fifo").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, sealed.data(), sealed.size()),
                  static_cast<ssize_t>(sealed.size()));
        ::close(writer);
        // A run stuck on the FIFO is killed after 20 s and shows -1 instead of hanging the suite.
        const Fault outcome = WaitWithin(logs, pid, std::chrono::seconds(20));
        EXPECT_EQ(outcome.exitCode, 0) << age << outcome.err;
        EXPECT_EQ(outcome.err, "velmora-cli: расшифровано файлов: 1 из 1.\n");
        EXPECT_EQ(ReadFile(dir / "open" / "fifo.decrypted"), plain) << age;
        // Cleared so the next round can create the folder and the FIFO again.
        fs::remove_all(dir / "open");
        fs::remove(dir / "fifo");
    }
}

TEST_F(CliTest, SeveralFilesGoIntoAFolderEachUnderItsOwnName) {
    WriteFile(dir / "a.pdf", SampleBytes(3000, 1));
    WriteFile(dir / "b", SampleBytes(70000, 2));
    fs::create_directory(dir / "sealed");
    fs::create_directory(dir / "open");
    // The missing middle source fails on its own: a.pdf and b are still sealed, the summary counts
    // 2 of 3 with 1 error, and the status is 1.
    const Fault sealed = Run({"encrypt", Path("a.pdf"), Path("missing"), Path("b"), "--into",
                              Path("sealed"), "--age", "--work-factor", "10"},
                             WithPassword(Password));
    EXPECT_EQ(sealed.exitCode, 1);
    // The failed item's line is prefixed by its source path, and the summary line follows last.
    EXPECT_EQ(sealed.err, "velmora-cli: " + Path("missing") +
                              ": Не удается открыть файл-источник «" + Path("missing") +
                              "»: файл или папка не найдены.\n"
                              "velmora-cli: зашифровано файлов: 2 из 3, с ошибкой: 1.\n");
    // The same source again into the same folder without --force: a.pdf.age exists, so the run
    // ends with 1.
    const Fault again =
        Run({"encrypt", Path("a.pdf"), "--into", Path("sealed"), "--age"}, WithPassword(Password));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("уже существует. Чтобы заменить его, укажите --force."),
              std::string::npos)
        << again.err;

    // Decrypting strips .age and restores the original names inside open.
    const Fault opened =
        Run({"decrypt", Path("sealed/a.pdf.age"), Path("sealed/b.age"), "--into", Path("open")},
            WithPassword(Password));
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.err, "velmora-cli: расшифровано файлов: 2 из 2.\n");
    EXPECT_EQ(ReadFile(dir / "open/a.pdf"), ReadFile(dir / "a.pdf"));
    EXPECT_EQ(ReadFile(dir / "open/b"), ReadFile(dir / "b"));

    // The --into folder must already exist; it is not created.
    const Fault noFolder = Run({"encrypt", Path("a.pdf"), "--into", Path("nowhere"), "--digits"},
                               WithPassword(Password));
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(CliTest, AFolderBecomesOneAgeFileAndUnpacksIntoANewFolder) {
    fs::create_directories(dir / "photos/2024");
    WriteFile(dir / "photos/2024/sea.jpg", SampleBytes(100000, 4));
    WriteFile(dir / "photos/list", "sea\n");
    // A folder source with no target becomes photos.tar.age beside it.
    const Fault sealed =
        Run({"encrypt", Path("photos"), "--age", "--work-factor", "10"}, WithPassword(Password));
    EXPECT_EQ(sealed.exitCode, 0) << sealed.err;
    ASSERT_TRUE(fs::is_regular_file(dir / "photos.tar.age"));

    const Fault unpacked =
        Run({"decrypt", Path("photos.tar.age"), "--extract", Path("copy")}, WithPassword(Password));
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
    // The packed folder is the new folder, not a folder inside it.
    EXPECT_EQ(ReadFile(dir / "copy/2024/sea.jpg"), ReadFile(dir / "photos/2024/sea.jpg"));
    EXPECT_EQ(ReadFile(dir / "copy/list"), "sea\n");
    EXPECT_FALSE(fs::exists(dir / "copy/photos"));

    // Unpacking into an existing folder is refused, and the folder's content is kept.
    const Fault exists =
        Run({"decrypt", Path("photos.tar.age"), "--extract", Path("copy")}, WithPassword(Password));
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_NE(exists.err.find("уже существует"), std::string::npos) << exists.err;
    EXPECT_EQ(ReadFile(dir / "copy/list"), "sea\n");
    EXPECT_FALSE(fs::exists(dir / "copy/photos"));

    // A file whose content is no archive: refused, and no folder is made.
    const Fault notTar =
        Run({"decrypt", Path("photos/list"), "--extract", Path("other")}, WithPassword(Password));
    EXPECT_EQ(notTar.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "other"));
    // A folder is packed only in the age format: with --digits it is refused before
    // anything is asked or written, alone, beside it or among several.
    const std::string needsAge = "velmora-cli: Папка «" + Path("photos") +
                                 "» шифруется только в формате age: текстовый формат хранит лишь "
                                 "отдельный файл.\n";
    for (const std::vector<std::string>& digits :
         {std::vector<std::string>{"encrypt", Path("photos"), Path("photos.txt"), "--digits"},
          std::vector<std::string>{"encrypt", Path("photos"), "--digits"},
          std::vector<std::string>{"encrypt", Path("photos"), "--into", Path("copy"),
                                   "--digits"}}) {
        const Fault refused = Run(digits, WithPassword(Password));
        EXPECT_EQ(refused.exitCode, 1) << digits.size();
        EXPECT_EQ(refused.err, needsAge);
    }
    // Only the source folder, the archive and copy remain; other and photos.txt were never
    // created.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"copy", "photos", "photos.tar.age"}));
}

// A socket in a packed folder cannot be stored: the folder is packed without it, and a
// warning names it, one line each, the status still 0 as with tar.
TEST_F(CliTest, ASocketLeftOutOfAPackedFolderIsNamedInAWarning) {
    fs::create_directories(dir / "photos");
    fs::create_directories(dir / "sealed");
    WriteFile(dir / "photos/list", "sea\n");
    const fs::path socketPath = dir / "photos/s";
    // listening holds a socket at photos/s while the folder is packed.
    const BoundSocket listening(socketPath);
    const std::string warning = "velmora-cli: предупреждение: сокет «" + socketPath.string() +
                                "» не упакован: сокеты (точки связи программ) в архив не "
                                "сохраняются, папка упакована без него.\n";
    // Once with the archive beside the folder and once into sealed; both end with 0 and carry the
    // warning.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"encrypt", Path("photos"), "--age", "--work-factor", "10"},
          std::vector<std::string>{"encrypt", Path("photos"), "--into", Path("sealed"), "--age",
                                   "--work-factor", "10"}}) {
        const Fault sealed = Run(args, WithPassword(Password));
        EXPECT_EQ(sealed.exitCode, 0) << sealed.err;
        EXPECT_NE(sealed.err.find(warning), std::string::npos) << sealed.err;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "photos.tar.age"));
    EXPECT_TRUE(fs::is_regular_file(dir / "sealed/photos.tar.age"));
}

TEST_F(CliTest, OnATerminalKeygenProtectAsksTwiceAndTheKeyAsksOnceWhenUsed) {
    const std::string secret = "пароль ключа 7";
    {
        // A mismatched confirmation ends with 1 and leaves no key file.
        TerminalSession mismatch({"keygen", Path("key.age"), "--protect"});
        ASSERT_TRUE(mismatch.WaitFor("Пароль: ")) << mismatch.seen();
        mismatch.Type(secret);
        ASSERT_TRUE(mismatch.WaitFor("Повторите пароль: ")) << mismatch.seen();
        mismatch.Type("другой");
        EXPECT_EQ(mismatch.Finish(), 1);
        EXPECT_NE(mismatch.seen().find("пароли не совпадают"), std::string::npos);
        EXPECT_TRUE(dir.Entries().empty());
    }
    TerminalSession keygen({"keygen", Path("key.age"), "--protect"});
    ASSERT_TRUE(keygen.WaitFor("Пароль: ")) << keygen.seen();
    keygen.Type(secret);
    ASSERT_TRUE(keygen.WaitFor("Повторите пароль: ")) << keygen.seen();
    keygen.Type(secret);
    // Up to 30 s allowed: the protected key file is a scrypt-sealed age file, as its header shows.
    EXPECT_EQ(keygen.Finish(std::chrono::seconds(30)), 0) << keygen.seen();
    const std::size_t at = keygen.seen().find("age1");
    ASSERT_NE(at, std::string::npos) << keygen.seen();
    // The public key is cut from the terminal output up to the CR that the terminal puts before
    // each line feed.
    const std::string recipient = keygen.seen().substr(at, keygen.seen().find('\r', at) - at);
    // Encrypted: the secret key is nowhere in the file.
    EXPECT_TRUE(ReadFile(dir / "key.age").starts_with("age-encryption.org/v1\n-> scrypt "));
    EXPECT_EQ(ReadFile(dir / "key.age").find("AGE-SECRET-KEY-1"), std::string::npos);

    const Fault sealed = Run({"encrypt", DataFile("all-bytes.plain").string(), Path("sealed.age"),
                              "--age", "-r", recipient});
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    // Wrong passphrase first (1, no back file), then the right one (0), each in a new session.
    for (const auto& [typed, exitCode] :
         {std::pair<std::string, int>{"не тот", 1}, std::pair<std::string, int>{secret, 0}}) {
        TerminalSession open({"decrypt", Path("sealed.age"), Path("back"), "-i", Path("key.age")});
        ASSERT_TRUE(open.WaitFor("Пароль файла ключа «" + Path("key.age") + "»: ")) << open.seen();
        open.Type(typed);
        EXPECT_EQ(open.Finish(std::chrono::seconds(30)), exitCode) << open.seen();
        // The typed passphrase is never shown on the terminal.
        EXPECT_EQ(open.seen().find(typed), std::string::npos) << open.seen();
        // Looks for a second prompt after the first prompt's closing quote and colon; none may be
        // found.
        EXPECT_EQ(open.seen().find("Пароль файла ключа", open.seen().find("»: ") + 1),
                  std::string::npos)
            << "asked once: " << open.seen();
        if (exitCode != 0) {
            EXPECT_NE(open.seen().find("Неверный пароль файла ключа"), std::string::npos)
                << open.seen();
            EXPECT_FALSE(fs::exists(dir / "back"));
        }
    }
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(DataFile("all-bytes.plain")));
}

// A result that would be one of the job's own key or password files is refused before
// anything is asked, even with --force: the file stays as it was and nothing is added.
TEST_F(CliTest, IntoAFolderAResultNeverReplacesAKeyOrPasswordFileOfTheJob) {
    WriteFile(dir / "k", SomeSecretKey + "\n");
    WriteFile(dir / "r.age", SomeRecipient + "\n");
    WriteFile(dir / "p", "A\n");
    WriteFile(dir / "p.txt", ReadFile(DataFile("two-bytes.key-A.txt")));
    WriteFile(dir / "r", "data");
    WriteFile(dir / "plain", "data");
    // k.age is sealed to the recipient whose secret key is in k, so decrypting it into dir would
    // produce k, the key file itself.
    ASSERT_EQ(Run({"encrypt", Path("plain"), Path("k.age"), "--age", "-r", SomeRecipient}).exitCode,
              0);
    // plain is removed so that the folder holds only the files the cases look at.
    fs::remove(dir / "plain");
    struct Case {
        std::vector<std::string> args;
        std::string keyFile; // the would-be result
        const char* count;
    };
    // The other cases clash the same way: decrypting p.txt would give p, the password file, and
    // encrypting r in age would give r.age, the recipients file.
    const Case cases[] = {
        {{"decrypt", Path("k.age"), "-i", Path("k")}, "k", "расшифровано файлов: 0 из 1"},
        {{"decrypt", Path("p.txt"), "--password-file", Path("p")},
         "p",
         "расшифровано файлов: 0 из 1"},
        {{"encrypt", Path("r"), "--age", "-R", Path("r.age")},
         "r.age",
         "зашифровано файлов: 0 из 1"},
    };
    const auto before = dir.Entries();
    for (const Case& c : cases) {
        const std::string kept = ReadFile(dir / c.keyFile);
        std::vector<std::string> args = c.args;
        // The result folder is dir itself and --force is given, so only the tool's own check keeps
        // the result from replacing the key file.
        args.insert(args.end(), {"--into", dir.path().string(), "--force"});
        const Fault outcome = Run(args);
        EXPECT_EQ(outcome.exitCode, 1) << c.keyFile;
        EXPECT_NE(outcome.err.find("» — это файл пароля или ключа, нужный для этой же операции"),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(std::string("velmora-cli: ") + c.count + ", с ошибкой: 1.\n"),
                  std::string::npos)
            << outcome.err;
        // The key or password file keeps its bytes, and no entry is added to dir.
        EXPECT_EQ(ReadFile(dir / c.keyFile), kept);
        EXPECT_EQ(dir.Entries(), before) << c.keyFile;
    }
}

// Standard input read once as the password file cannot also be the data under another
// name (/dev/stdin): refused, where it would otherwise find nothing left to encrypt.
TEST_F(CliTest, StandardInputIsNotReadTwiceUnderTwoNames) {
    fs::create_directory(dir / "out");
    const std::string given = "pw\ndata\n";
    WriteFile(dir / "input", given);
    for (const bool pipe : {false, true}) {
        // As `printf 'pw\ndata\n' | velmora-cli ...` gives it: a pipe holding both lines.
        int ends[2] = {-1, -1};
        Options options;
        options.input = Path("input");
        // The pipe's write end is filled and closed before the start, so the tool will find both
        // lines and then end of file.
        if (pipe) {
            // O_CLOEXEC does not stop the child from opening /proc/self/fd/<read end> before
            // execve, since that descriptor closes only at exec; the tool gets its own descriptor
            // for the same pipe.
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            ASSERT_EQ(::write(ends[1], given.data(), given.size()),
                      static_cast<ssize_t>(given.size()));
            ::close(ends[1]);
            options.input = "/proc/self/fd/" + std::to_string(ends[0]);
        }
        const pid_t pid = Start(
            logs, {"encrypt", "/dev/stdin", "--into", Path("out"), "--age", "--password-file", "-"},
            options);
        // The test's read end is closed once the child holds its own.
        if (pipe) {
            ::close(ends[0]);
        }
        const Fault outcome = Wait(logs, pid);
        // Both modes give the same message and summary, and out stays empty.
        EXPECT_EQ(outcome.exitCode, 1) << pipe;
        EXPECT_EQ(outcome.err, "velmora-cli: /dev/stdin: Файл «-» — это файл-источник: пароль и "
                               "ключи не читаются из того же файла, что и данные. Укажите для них "
                               "другой файл.\n"
                               "velmora-cli: зашифровано файлов: 0 из 1, с ошибкой: 1.\n")
            << pipe;
        EXPECT_TRUE(TempDir::EntriesOf(dir / "out").empty()) << pipe;
    }
}

// What is known before a password is asked is said before: when no item can run, the
// run ends there, without a password and without a terminal to ask for one.
TEST_F(CliTest, IntoAFolderNothingIsAskedWhenNoItemCanRun) {
    fs::create_directory(dir / "out");
    {
        const Fault outcome =
            Run({"encrypt", Path("missing1"), Path("missing2"), "--into", Path("out"), "--age"});
        EXPECT_EQ(outcome.exitCode, 1);
        std::string expected;
        for (const char* name : {"missing1", "missing2"}) {
            expected += "velmora-cli: " + Path(name) + ": Не удается открыть файл-источник «" +
                        Path(name) + "»: файл или папка не найдены.\n";
        }
        EXPECT_EQ(outcome.err,
                  expected + "velmora-cli: зашифровано файлов: 0 из 2, с ошибкой: 2.\n");
        EXPECT_TRUE(TempDir::EntriesOf(dir / "out").empty());
    }
    // With both results present and no --force, every item is refused before a password would be
    // asked. Again the status is 1, and the old contents stay.
    WriteFile(dir / "a", "first");
    WriteFile(dir / "b", "second");
    WriteFile(dir / "out/a.age", "keep a");
    WriteFile(dir / "out/b.age", "keep b");
    const Fault outcome = Run({"encrypt", Path("a"), Path("b"), "--into", Path("out"), "--age"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "velmora-cli: " + Path("a") + ": Файл-приемник «" + Path("out/a.age") +
                               "» уже существует. Чтобы заменить его, укажите --force.\n"
                               "velmora-cli: " +
                               Path("b") + ": Файл-приемник «" + Path("out/b.age") +
                               "» уже существует. Чтобы заменить его, укажите --force.\n"
                               "velmora-cli: зашифровано файлов: 0 из 2, с ошибкой: 2.\n");
    EXPECT_EQ(ReadFile(dir / "out/a.age"), "keep a");
    EXPECT_EQ(ReadFile(dir / "out/b.age"), "keep b");
    EXPECT_EQ(TempDir::EntriesOf(dir / "out"), (std::vector<std::string>{"a.age", "b.age"}));
}

// Two sources with one result, or a result in place of another source: the whole job
// is refused before anything is written, --force or not.
TEST_F(CliTest, IntoAFolderSourcesThatClashAreRefusedBeforeAnythingIsWritten) {
    fs::create_directories(dir / "d1");
    fs::create_directories(dir / "d2");
    fs::create_directories(dir / "out");
    WriteFile(dir / "a", "a");
    WriteFile(dir / "d1/x", "x1");
    WriteFile(dir / "d2/x", "x2");
    WriteFile(dir / "out/a.age", "keep");
    // dir/./a names the same file as dir/a, spelled differently.
    const std::string dotA = (dir.path() / "." / "a").string();
    struct Case {
        std::vector<std::string> sources;
        std::string into;
        std::string message;
    };
    // Same source twice, the same file spelled two ways, two sources with one base name, and a
    // source that is another source's result.
    const Case cases[] = {
        {{Path("a"), Path("a")},
         Path("out"),
         "Файлы-источники «" + Path("a") + "» и «" + Path("a") +
             "» дали бы один и тот же "
             "результат «" +
             Path("out/a.age") + "»."},
        {{Path("a"), dotA},
         Path("out"),
         "Файлы-источники «" + Path("a") + "» и «" + dotA +
             "» дали бы один и тот же "
             "результат «" +
             Path("out/a.age") + "»."},
        {{Path("d1/x"), Path("d2/x")},
         Path("out"),
         "Файлы-источники «" + Path("d1/x") + "» и «" + Path("d2/x") +
             "» дали бы один и тот "
             "же результат «" +
             Path("out/x.age") + "»."},
        {{Path("a"), Path("out/a.age")},
         Path("out"),
         "Результат «" + Path("out/a.age") + "» заменил бы файл-источник «" + Path("out/a.age") +
             "» этой же операции."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"encrypt"};
        args.insert(args.end(), c.sources.begin(), c.sources.end());
        args.insert(args.end(), {"--into", c.into, "--age", "-r", SomeRecipient, "--force"});
        const Fault outcome = Run(args);
        EXPECT_EQ(outcome.exitCode, 1) << c.message;
        // One line only, the clash. The "already exists" message must not appear, although
        // out/a.age exists and --force is given.
        EXPECT_EQ(outcome.err.rfind("velmora-cli: " + c.message, 0), 0U) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.err.find("уже существует"), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFile(dir / "out/a.age"), "keep");
        EXPECT_EQ(TempDir::EntriesOf(dir / "out"), std::vector<std::string>{"a.age"});
    }
}

namespace {

// A protected identity file made by keygen --protect; its public key.
std::string MakeProtectedKey(const TempDir& dir, const std::string& passphrase) {
    // Writes the passphrase to a file, runs keygen --protect with it and deletes the file, so dir
    // gains only key.age. Its own TempDir keeps these logs out of the caller's. Returns stdout up
    // to its first newline, the public key.
    WriteFile(dir / "passphrase", passphrase + "\n");
    const Fault made = [&] {
        TempDir logs;
        return Wait(logs, Start(logs, {"keygen", (dir / "key.age").string(), "--protect",
                                       "--password-file", (dir / "passphrase").string()}));
    }();
    fs::remove(dir / "passphrase");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // With no newline in stdout, find gives npos and substr takes the whole output.
    return made.out.substr(0, made.out.find('\n'));
}

} // namespace

// A protected identity is unlocked once for the whole job, before its first file: one
// question on a terminal, one reading of the password, one reason when it cannot be had.
TEST_F(CliTest, IntoAFolderAProtectedIdentityIsAskedForOnce) {
    const std::string secret = "пароль ключа 7";
    const std::string recipient = MakeProtectedKey(dir, secret);
    ASSERT_TRUE(recipient.starts_with("age1")) << recipient;
    fs::create_directories(dir / "sealed");
    std::vector<std::string> sealed;
    for (const char* name : {"one", "two", "three"}) {
        // name[1] seeds the sample bytes: 'n', 'w' and 'h' give three different contents.
        WriteFile(dir / name, SampleBytes(5000, name[1]));
        sealed.push_back(Path("sealed/") + name + ".age");
    }
    ASSERT_EQ(Run({"encrypt", Path("one"), Path("two"), Path("three"), "--into", Path("sealed"),
                   "--age", "-r", recipient})
                  .exitCode,
              0);
    fs::create_directories(dir / "open");
    const auto decryptInto = [&](const std::string& folder) {
        std::vector<std::string> args{"decrypt"};
        args.insert(args.end(), sealed.begin(), sealed.end());
        args.insert(args.end(), {"--into", Path(folder), "-i", Path("key.age")});
        return args;
    };
    {
        // A wrong password gives one line only, with no per-file count.
        const Fault wrong = Run(decryptInto("open"), WithPassword("не тот"));
        EXPECT_EQ(wrong.exitCode, 1);
        EXPECT_EQ(wrong.err, "velmora-cli: Неверный пароль файла ключа «" + Path("key.age") +
                                 "»: ключ не прочитан.\n");
    }
    // Without a terminal and a password: said once, as for one file.
    const std::vector<std::string> one{"decrypt", sealed[0], Path("open/one"), "-i",
                                       Path("key.age")};
    // The folder job and the single-file job both end with 2 and the same single message.
    for (const auto& args : {decryptInto("open"), one}) {
        const Fault refused = Run(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err, "velmora-cli: файл ключа «" + Path("key.age") +
                                   "» защищен паролем, а терминала для его ввода нет: укажите "
                                   "--password-file или переменную VELMORA_PASSWORD.\n");
    }
    EXPECT_TRUE(TempDir::EntriesOf(dir / "open").empty());

    fs::create_directories(dir / "open-too");
    // With the environment password, all three files open in one run.
    const Fault withPassword = Run(decryptInto("open-too"), WithPassword(secret));
    EXPECT_EQ(withPassword.exitCode, 0) << withPassword.err;
    EXPECT_EQ(withPassword.err, "velmora-cli: расшифровано файлов: 3 из 3.\n");

    // On a terminal the key's password is asked once, then all three files are decrypted into
    // open.
    TerminalSession session(decryptInto("open"));
    ASSERT_TRUE(session.WaitFor("Пароль файла ключа «" + Path("key.age") + "»: "))
        << session.seen();
    session.Type(secret);
    EXPECT_EQ(session.Finish(std::chrono::seconds(30)), 0) << session.seen();
    const std::string& seen = session.seen();
    EXPECT_EQ(seen.find("Пароль файла ключа", seen.find("»: ") + 1), std::string::npos)
        << "asked once: " << seen;
    for (const char* name : {"one", "two", "three"}) {
        EXPECT_EQ(ReadFile(dir / "open" / name), ReadFile(dir / name)) << name;
        EXPECT_EQ(ReadFile(dir / "open-too" / name), ReadFile(dir / name)) << name;
    }
}

// Without a password and a terminal, several files are refused once, as one file is.
TEST_F(CliTest, IntoAFolderAMissingPasswordIsSaidOnce) {
    fs::create_directory(dir / "out");
    const std::string a = DataFile("two-bytes.key-A.txt").string();
    const std::string b = DataFile("all-bytes.key-Ключ-2.txt").string();
    // The folder job and the single-file job both end with 2 and the same single message, and
    // nothing is written into out.
    for (const auto& args : {std::vector<std::string>{"decrypt", a, b, "--into", Path("out")},
                             std::vector<std::string>{"decrypt", a, Path("out/a")}}) {
        const Fault outcome = Run(args);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.err, "velmora-cli: пароль не задан, а терминала для его ввода нет: "
                               "укажите --password-file или переменную VELMORA_PASSWORD.\n");
        EXPECT_TRUE(TempDir::EntriesOf(dir / "out").empty());
    }
}

namespace {

// Names a file may have that, printed as they are, would split a message, forge a line
// of their own, drive the terminal, break the text's encoding or turn it around; each
// with the way messages show it.
const struct {
    std::string name;
    std::string shown;
} HostileNames[] = {
    {"a\nb", "a\\nb"},
    {"\nvelmora-cli: зашифровано файлов: 1 из 1.", "\\nvelmora-cli: зашифровано файлов: 1 из 1."},
    {"\x1b[31mred\x1b]0;title\x07", "\\x1B[31mred\\x1B]0;title\\x07"},
    {"bad\xff\xfe.txt", "bad\\xFF\\xFE.txt"},
    {"\u202Etxt.exe", "\\u{202E}txt.exe"},
};

// Every line of err a message of velmora-cli's own, and nothing in it that a terminal
// takes as more than text: no control byte but the line ends, valid UTF-8, no mark that
// reorders what follows.
void ExpectPlainLines(const std::string& err, std::size_t lines, const std::string& context) {
    EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), lines)
        << context << err;
    // Splits err at each newline. A last piece without a newline is checked as a line too, and an
    // empty err checks nothing.
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        // Two prefixes are accepted: the tool's name and "Подробнее: " for an added line.
        EXPECT_TRUE(line.rfind("velmora-cli: ", 0) == 0 || line.rfind("Подробнее: ", 0) == 0)
            << context << line;
        at = end == std::string::npos ? err.size() : end + 1;
    }
    // Control bytes are anything below 0x20 except the newline, plus DEL (0x7F).
    for (std::size_t i = 0; i < err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(err[i]);
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F) << context << i;
    }
    // Only the two markers used in HostileNames are searched for: U+202E and the byte 0xFF.
    EXPECT_EQ(err.find("\u202E"), std::string::npos) << context;
    EXPECT_EQ(err.find("\xff"), std::string::npos) << context;
}

} // namespace

TEST_F(CliTest, HostileNamesAreShownOnOneLineAsText) {
    WriteFile(dir / "plain", "text");
    fs::create_directory(dir / "results");
    WriteFile(dir / "password", Password + "\n");
    // key is a password-protected key file, copied under each hostile name further down.
    ASSERT_EQ(
        Run({"keygen", Path("key"), "--protect", "--password-file", Path("password")}).exitCode, 0);
    // sealed serves only as a file to decrypt in the locked-key case.
    ASSERT_EQ(
        Run({"encrypt", Path("plain"), Path("sealed"), "--age", "-r", SomeRecipient}).exitCode, 0);
    for (const auto& hostile : HostileNames) {
        const std::string name = Path(hostile.name);
        // (dir / "") adds the trailing separator, so shown is the folder path followed by the
        // escaped name.
        const std::string shown = (dir / "").string() + hostile.shown;
        const std::string context = hostile.shown + ": ";
        // Refused: it is not there, as one source or one of several.
        const Fault missing =
            Run({"encrypt", name, Path("out"), "--digits"}, WithPassword(Password));
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err, "velmora-cli: Не удается открыть файл-источник «" + shown +
                                   "»: файл или папка не найдены.\n")
            << context;
        ExpectPlainLines(missing.err, 1, context);
        const Fault missingOfMany =
            Run({"encrypt", name, "--into", Path("results"), "--digits"}, WithPassword(Password));
        EXPECT_EQ(missingOfMany.exitCode, 1);
        EXPECT_EQ(missingOfMany.err, "velmora-cli: " + shown +
                                         ": Не удается открыть файл-источник «" + shown +
                                         "»: файл или папка не найдены.\n"
                                         "velmora-cli: зашифровано файлов: 0 из 1, с ошибкой: 1.\n")
            << context;
        ExpectPlainLines(missingOfMany.err, 2, context);
        // Done: under that name, as one file and as one of several.
        const Fault made =
            Run({"encrypt", Path("plain"), name, "--digits"}, WithPassword(Password));
        EXPECT_EQ(made.exitCode, 0) << context << made.err;
        // A successful single run prints nothing at all on either stream.
        ExpectPlainLines(made.err + made.out, 0, context);
        // The same name used as a source into results gives results/<name>.txt, which is removed
        // at the end of each round.
        const Fault madeOfMany =
            Run({"encrypt", name, "--into", Path("results"), "--digits"}, WithPassword(Password));
        EXPECT_EQ(madeOfMany.exitCode, 0) << context << madeOfMany.err;
        EXPECT_EQ(madeOfMany.err, "velmora-cli: зашифровано файлов: 1 из 1.\n") << context;
        // Refused: the target is there already.
        const Fault there =
            Run({"encrypt", Path("plain"), name, "--digits"}, WithPassword(Password));
        EXPECT_EQ(there.exitCode, 1);
        EXPECT_EQ(there.err, "velmora-cli: файл-приемник «" + shown +
                                 "» уже существует. Чтобы заменить его, укажите --force.\n")
            << context;
        ExpectPlainLines(there.err, 1, context);
        // A protected key file under that name, with no way to ask for its password.
        fs::copy_file(dir / "key", name, fs::copy_options::overwrite_existing);
        const Fault locked = Run({"decrypt", Path("sealed"), Path("open"), "-i", name});
        EXPECT_EQ(locked.exitCode, 2);
        EXPECT_EQ(locked.err, "velmora-cli: файл ключа «" + shown +
                                  "» защищен паролем, а терминала для его ввода нет: укажите "
                                  "--password-file или переменную VELMORA_PASSWORD.\n")
            << context;
        ExpectPlainLines(locked.err, 1, context);
        // A name given as an unknown option or command.
        for (const std::vector<std::string>& wrong :
             {std::vector<std::string>{"encrypt", "--" + hostile.name},
              std::vector<std::string>{hostile.name}}) {
            const Fault usage = Run(wrong);
            EXPECT_EQ(usage.exitCode, 2);
            EXPECT_NE(usage.err.find(hostile.shown), std::string::npos) << context << usage.err;
            ExpectPlainLines(usage.err, 2, context);
        }
        // Removes both results so the next name starts from the same folder; results must end
        // empty and open is never made.
        fs::remove(name);
        fs::remove(dir / "results" / (hostile.name + ".txt"));
    }
    EXPECT_TRUE(fs::is_empty(dir / "results"));
    EXPECT_FALSE(fs::exists(dir / "open"));
}

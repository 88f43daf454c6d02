// Files this program writes in the age format open with the age command, and files
// the age command writes open here: keys and armor, empty, one chunk, one byte more,
// a few MiB. Passphrase files made by age are checked in (age reads a passphrase from
// a terminal only), so reading them needs no tool.
#include "TestSupport.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/run/FileCipher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace testing_support;
using CryptMod::DecryptFile;
using CryptMod::EncryptFile;

extern char** environ;

namespace {

constexpr std::size_t KiB = 1024;
const std::size_t Sizes[] = {0, 64 * KiB, 64 * KiB + 1, 3 * 1024 * KiB + 7};

// Runs a program found on PATH with no input; its exit status, its output in `out`
// and its error output in log.
int RunProgram(const std::vector<std::string>& args, const fs::path& log,
               const fs::path& out = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class AgeInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunProgram({"age", "--version"}, dir / "log") != 0) {
            GTEST_SKIP() << "the age command is not installed (scripts/setup.sh installs it)";
        }
        ASSERT_EQ(RunProgram({"age-keygen", "-o", (dir / "key.txt").string()}, dir / "log"), 0);
        const std::string text = ReadFile(dir / "key.txt");
        const std::size_t at = text.find("age1");
        ASSERT_NE(at, std::string::npos);
        recipient = text.substr(at, text.find('\n', at) - at);
    }
    std::string Log() const { return ReadFile(dir / "log"); }

    TempDir dir;
    std::string recipient;
    CryptMod::NullProgress quiet;
};

} // namespace

TEST_F(AgeInterop, AgeOpensWhatThisProgramWrites) {
    for (const bool armor : {false, true}) {
        for (const std::size_t size : Sizes) {
            const std::string data = SampleBytes(size, 7);
            WriteFile(dir / "in", data);
            CryptMod::EncryptOptions options;
            options.format = CryptMod::FileFormat::Age;
            options.armor = armor;
            options.recipients = {recipient};
            fs::remove(dir / "enc"); // runs replace nothing without leave
            ASSERT_TRUE(EncryptFile(dir / "in", dir / "enc", "", quiet, options));
            // To standard output: age creates no file for an empty result.
            ASSERT_EQ(
                RunProgram({"age", "-d", "-i", (dir / "key.txt").string(), (dir / "enc").string()},
                           dir / "log", dir / "back"),
                0)
                << size << " armor " << armor << ": " << Log();
            ASSERT_EQ(ReadFile(dir / "back"), data) << size << " armor " << armor;
        }
    }
}

TEST_F(AgeInterop, ThisProgramOpensWhatAgeWrites) {
    for (const bool armor : {false, true}) {
        for (const std::size_t size : Sizes) {
            const std::string data = SampleBytes(size, 9);
            WriteFile(dir / "in", data);
            std::vector<std::string> args = {"age", "-r", recipient, "-o", (dir / "enc").string()};
            if (armor) {
                args.push_back("-a");
            }
            args.push_back((dir / "in").string());
            fs::remove(dir / "enc");
            ASSERT_EQ(RunProgram(args, dir / "log"), 0) << Log();
            fs::remove(dir / "back"); // runs replace nothing without leave
            ASSERT_TRUE(DecryptFile(dir / "enc", dir / "back", "", quiet, {{dir / "key.txt"}}))
                << size << " armor " << armor;
            ASSERT_EQ(ReadFile(dir / "back"), data) << size << " armor " << armor;
        }
    }
}

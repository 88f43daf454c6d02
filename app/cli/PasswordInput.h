// Where velmora-cli gets the password from: a file, the environment or the terminal,
// never the command line.
#pragma once

#include "app/cli/Refusal.h"
#include "cipher/core/Secret.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The controlling terminal, for questions and for typing the password unseen.
class Terminal {
public:
    // nullptr when the process has no terminal.
    static std::unique_ptr<Terminal> Open();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Reads a line after showing prompt; nullopt when reading is interrupted or ends.
    // A line may be a password: it is wiped when it goes away, like every buffer that
    // held it on the way.
    std::optional<CryptMod::SecretText> ReadLine(const std::string& prompt);
    // The same without echoing what is typed.
    std::optional<CryptMod::SecretText> ReadHidden(const std::string& prompt);
    // Asks a yes/no question; true only for an explicit yes.
    bool Confirm(const std::string& question);

private:
    explicit Terminal(int fd) : fd_(fd) {}
    std::optional<CryptMod::SecretText> ReadLineRaw();
    int fd_;
};

// The first line of a UTF-8 file ("-": standard input), without its line end and
// without a leading BOM. Reading stops soon after CryptMod::LongestPassword bytes: a longer line
// comes back longer than the limit, for PasswordProblem to refuse. A file that cannot be
// opened or read is refused with a Russian description; a signal that asks to stop ends
// the wait for a FIFO's writer or data. Nothing read stays in memory but the password
// returned, which wipes itself.
Expected<CryptMod::SecretText> ReadPasswordFile(const std::filesystem::path& path);

// The value of environment variable `name`, which is then wiped and removed from the
// environment: other programs of the same user can read a process's environment for as
// long as it runs.
std::optional<CryptMod::SecretText> TakeFromEnvironment(const char* name);

} // namespace cli

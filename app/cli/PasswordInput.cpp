#include "PasswordInput.h"

#include "Interrupt.h"
#include "cipher/jobs/PasswordRules.h"
#include "cipher/text/ErrorText.h"
#include "cipher/text/FailureText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

void WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Turns echo off for its lifetime.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        active_ = ::tcgetattr(fd_, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            // TCSANOW: what was typed ahead belongs to the answer and must not be lost.
            ::tcsetattr(fd_, TCSANOW, &quiet);
        }
    }
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(fd_, TCSANOW, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

} // namespace

std::unique_ptr<Terminal> Terminal::Open() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (::isatty(fd) == 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<Terminal>(new Terminal(fd));
}

Terminal::~Terminal() {
    ::close(fd_);
}

std::optional<CryptMod::SecretText> Terminal::ReadLineRaw() {
    // Enter ends the line on the screen too; Ctrl-D, a signal or an error do not, and
    // what is said next must not follow the prompt on its line.
    const auto endLine = [this] { WriteAll(fd_, "\n"); };
    CryptMod::SecretText line;
    line.str().reserve(CryptMod::LongestPassword + 1);
    for (;;) {
        // A signal that arrives just before a blocking read would not interrupt it:
        // the wait looks at the stop flag every tenth of a second.
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (Interrupted()) {
            endLine();
            return std::nullopt;
        }
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            continue;
        }
        char c = 0;
        const ssize_t got = ::read(fd_, &c, 1);
        if (got < 0) {
            // Interrupted (no SA_RESTART) or a real error: give up.
            endLine();
            return std::nullopt;
        }
        if (got == 0) {
            endLine();
            return line.empty() ? std::nullopt : std::optional(std::move(line));
        }
        if (c == '\n') {
            return line;
        }
        // A line past the limit is read to its end but kept only long enough to be
        // refused as too long.
        if (c != '\r' && line.size() <= CryptMod::LongestPassword) {
            line.str() += c;
        }
    }
}

std::optional<CryptMod::SecretText> Terminal::ReadLine(const std::string& prompt) {
    WriteAll(fd_, prompt);
    return ReadLineRaw();
}

std::optional<CryptMod::SecretText> Terminal::ReadHidden(const std::string& prompt) {
    // Echo goes off before the prompt shows, so nothing typed after it is ever seen.
    const EchoOff quiet(fd_);
    WriteAll(fd_, prompt);
    return ReadLineRaw();
}

bool Terminal::Confirm(const std::string& question) {
    const auto answer = ReadLine(question + " (да/нет): ");
    if (!answer) {
        return false;
    }
    const std::string_view text = answer->view();
    return text == "да" || text == "Да" || text == "д" || text == "y" || text == "yes" ||
           text == "Y";
}

Expected<CryptMod::SecretText> ReadPasswordFile(const std::filesystem::path& path) {
    InterruptOnly interrupt;
    CryptMod::SecretText password;
    if (auto fault = CryptMod::ReadPasswordFile(path, true, interrupt, password)) {
        if (fault->cause == CryptMod::Cause::Stopped || Interrupted()) {
            return Stopped();
        }
        return Failed(CryptMod::Describe(*fault));
    }
    return password;
}

std::optional<CryptMod::SecretText> TakeFromEnvironment(const char* name) {
    char* const value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    CryptMod::SecretText taken{std::string_view(value)};
    // The value is wiped where the environment keeps it, which is also what
    // /proc/PID/environ shows, and then the variable goes.
    sodium_memzero(value, std::strlen(value));
    ::unsetenv(name);
    return taken;
}

} // namespace cli

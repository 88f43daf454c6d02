#include "ProcessSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

// execve's arrays over strings that outlive the call.
std::vector<char*> RawList(std::vector<std::string>& strings) {
    std::vector<char*> raw;
    for (auto& text : strings) {
        raw.push_back(text.data());
    }
    raw.push_back(nullptr);
    return raw;
}

} // namespace

ProcessOutcome RunProgram(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
    TempDir logs;
    const std::string out = (logs / "stdout").string();
    const std::string err = (logs / "stderr").string();
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> rawArgs = RawList(args);
    std::vector<char*> rawEnv = RawList(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execve(rawArgs[0], rawArgs.data(), rawEnv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessOutcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

PtySession::PtySession(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> rawArgs = RawList(args);
    std::vector<char*> rawEnv = RawList(env);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        ::execve(rawArgs[0], rawArgs.data(), rawEnv.data());
        ::_exit(127);
    }
}

PtySession::~PtySession() {
    ::close(master_);
}

bool PtySession::WaitFor(const std::string& text) {
    // A slow start (a sanitizer build, a busy machine) is waited for; only the deadline
    // or the program closing its terminal ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen_.find(text) == std::string::npos && !closed_) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ReadSome(100);
    }
    return seen_.find(text) != std::string::npos;
}

void PtySession::Type(const std::string& line) {
    Press(line + "\n");
}

void PtySession::Press(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int PtySession::Finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            return -1;
        }
        ReadSome(50);
    }
    while (ReadSome(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PtySession::Signal(int signal) const {
    ::kill(pid_, signal);
}

bool PtySession::ReadSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) {
        closed_ = true; // the program has closed the terminal
        return false;
    }
    seen_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

} // namespace testing_support

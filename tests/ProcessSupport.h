// Programs run by the tests as separate processes: without a terminal, or on a
// pseudo-terminal of their own whose prompts the test answers.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ProcessOutcome {
    int exitCode = -1; // 128 + the signal when one ended it
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a full path) in a session of its own, so it has no terminal, with
// standard input from /dev/null and only the environment given.
ProcessOutcome RunProgram(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {"PATH=/usr/bin:/bin"});

// A program on a pseudo-terminal of its own.
class PtySession {
public:
    PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Reads until text has appeared in the output (or five seconds have passed).
    bool WaitFor(const std::string& text);
    // Types a line as a user would.
    void Type(const std::string& line);
    // Sends keys as they are, without a line end ("\x04": Ctrl-D).
    void Press(const std::string& keys);
    // Reads the rest of the output and returns the exit status; a program still running
    // after the limit is killed and counts as a failure (-1).
    int Finish(std::chrono::seconds limit = std::chrono::seconds(10));
    const std::string& seen() const { return seen_; }
    void Signal(int signal) const;

private:
    bool ReadSome(int timeoutMs);

    int master_ = -1;
    pid_t pid_ = -1;
    std::string seen_;
    bool closed_ = false;
};

} // namespace testing_support

// A second thread for work split in two: it runs one task at a time while the caller
// does the other half. Starting a thread and waking it cost tens of microseconds on
// small machines, so one thread serves a whole run and gets large pieces.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace CryptMod {

// Starts body on a new thread with every signal blocked there: signals stay with the
// thread that started the run, so that interrupting a run works as before. Throws
// std::system_error when no thread can be started.
std::thread StartThreadWithoutSignals(std::function<void()> body);

// From now on, a process that exits normally while busy() says yes ends there, its
// standard streams flushed and its exit status kept, before the static objects made so
// far are destroyed under a thread still using them. The first call counts; later ones
// change nothing.
void EndAtExitWhile(bool (*busy)());

class HelperThread {
public:
    // Throws std::system_error when no thread can be started.
    HelperThread();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Hands task to the thread; Wait() must follow before the next Start().
    void Start(std::function<void()> task);
    // Returns once the task has finished.
    void Wait();
    // Whether a task is still running: Wait() would wait.
    bool Busy();

private:
    void Serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace CryptMod

// A second thread for work split in two: it runs one task at a time while the caller
// does the other half. Starting a thread and waking it cost tens of microseconds on
// small machines, so one thread serves a whole run and gets large pieces.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace CryptMod {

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

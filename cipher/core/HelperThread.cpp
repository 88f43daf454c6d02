/*
 * One long-lived thread runs the tasks handed over by Start; task_, busy_ and quit_ are shared
 * under mutex_, and changed_ wakes both sides. The destructor sets quit_ and joins.
 */
#include "cipher/core/HelperThread.h"

namespace CryptMod {

HelperThread::HelperThread() : thread_(StartThreadWithoutSignals([this] { Serve(); })) {}

HelperThread::~HelperThread() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HelperThread::Start(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        task_ = std::move(task);
        busy_ = true;
    }
    changed_.notify_all();
}

void HelperThread::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

bool HelperThread::Busy() {
    const std::lock_guard lock(mutex_);
    return busy_;
}

void HelperThread::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        if (quit_) {
            return;
        }
        // Moved out so the lock can be released while the task runs.
        std::function<void()> task = std::move(task_);
        lock.unlock();
        task();
        lock.lock();
        // Cleared only after the task returns, which is what Wait and Busy observe.
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace CryptMod

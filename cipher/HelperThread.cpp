/*
 * Keeps one thread that runs handed tasks one at a time. Start stores the task and sets busy_
 * under mutex_; Serve wakes, runs the task with the lock released, then clears busy_ and notifies
 * so that Wait returns. The destructor sets quit_ and joins.
 */
#include "HelperThread.h"

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace CryptMod {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
#ifndef _WIN32
    sigset_t all;
    sigset_t previous;
    // The new thread inherits a full signal mask, so process signals are delivered to other
    // threads; the caller's mask comes back on return and on throw.
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread thread(std::move(body));
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return thread;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
#else
    return std::thread(std::move(body));
#endif
}

// thread_ is declared last, so the mutex, condition and flags exist before Serve first runs.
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
        // quit_ is checked first, so a task started just before destruction is not run.
        if (quit_) {
            return;
        }
        std::function<void()> task = std::move(task_);
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace CryptMod

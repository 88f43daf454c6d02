/*
 * Runs a function on a detached thread and lets the caller wait for it while polling a stop
 * callback. The thread and the waiter share one heap block, which the thread's own copy keeps
 * alive, so the object may be destroyed while the work still runs.
 */
#include "DetachableWork.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace CryptMod {

struct DetachableWork::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

DetachableWork::DetachableWork(std::function<void()> work) : shared_(std::make_shared<Shared>()) {
    auto body = [shared = shared_, work = std::move(work)] {
        work();
        {
            const std::lock_guard lock(shared->mutex);
            shared->done = true;
        }
        shared->finished.notify_all();
    };
#ifndef _WIN32
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // The new thread inherits this mask, so with every signal blocked it takes none and they reach
    // the caller's threads; the caller's mask is restored after, on failure too.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread(std::move(body)).detach();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#else
    std::thread(std::move(body)).detach();
#endif
}

DetachableWork::~DetachableWork() = default;

// Returns true once the work is done, false when `stop` answers yes before then; it checks every
// 20 ms, calling `stop` without the lock held.
bool DetachableWork::Wait(const std::function<bool()>& stop) {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (shared_->finished.wait_for(lock, std::chrono::milliseconds(20),
                                       [this] { return shared_->done; })) {
            return true;
        }
        if (stop) {
            lock.unlock();
            const bool stopping = stop();
            lock.lock();
            if (stopping && !shared_->done) {
                return false;
            }
        }
    }
}

} // namespace CryptMod

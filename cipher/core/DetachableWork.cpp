/*
 * Runs one piece of work on a detached, signal-blocked thread and lets its owner wait for it in 20
 * ms slices. The done flag lives in Shared under its mutex, and the thread's body holds its own
 * copy of the shared pointer, so the DetachableWork object may be destroyed while the body still
 * runs. A process-wide counter tracks bodies not yet finished; KeepStaticsWhileRunning hands
 * AnyRunning to EndAtExitWhile.
 */
#include "DetachableWork.h"

#include "HelperThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace CryptMod {

namespace {

// Works started and not yet done, left alone or waited for.
std::atomic<int> running{0};

bool AnyRunning() {
    return running.load() > 0;
}

} // namespace

struct DetachableWork::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

DetachableWork::DetachableWork(std::function<void()> work) : shared_(std::make_shared<Shared>()) {
    // Counted before the thread exists, so AnyRunning never misses a body that has already
    // started.
    ++running;
    auto body = [shared = shared_, work = std::move(work)] {
        work();
        {
            const std::lock_guard lock(shared->mutex);
            shared->done = true;
        }
        shared->finished.notify_all();
        --running;
    };
    // A copy stays here: a thread that cannot be started leaves nothing of the body.
    try {
        StartThreadWithoutSignals(body).detach();
    } catch (const std::system_error&) {
        body();
    }
}

DetachableWork::~DetachableWork() = default;

void DetachableWork::KeepStaticsWhileRunning() {
    EndAtExitWhile(AnyRunning);
}

bool DetachableWork::Wait(const std::function<bool()>& stop) {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (shared_->finished.wait_for(lock, std::chrono::milliseconds(20),
                                       [this] { return shared_->done; })) {
            return true;
        }
        if (stop) {
            // stop runs unlocked so that a slow stop cannot keep the body from setting done.
            lock.unlock();
            const bool stopping = stop();
            lock.lock();
            // If the work finished while stop ran, success is still reported.
            if (stopping && !shared_->done) {
                return false;
            }
        }
    }
}

} // namespace CryptMod

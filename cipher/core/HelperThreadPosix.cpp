#include "cipher/core/HelperThread.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace CryptMod {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
    sigset_t all;
    sigset_t previous;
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
}

namespace {

bool (*exitBusy)() = nullptr;

// Runs before the destructors of static objects made before it was registered.
void EndIfBusy(int status, void*) {
    if (exitBusy != nullptr && exitBusy()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
}

} // namespace

void EndAtExitWhile(bool (*busy)()) {
    static std::once_flag registered;
    std::call_once(registered, [busy] {
        exitBusy = busy;
        // on_exit, not atexit: it is told the exit status.
        ::on_exit(EndIfBusy, nullptr);
    });
}

} // namespace CryptMod

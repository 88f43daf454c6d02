// Windows: signals do not reach threads there. Not built or tested on the machines this
// project is developed on.
#include "cipher/core/HelperThread.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace CryptMod {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
    return std::thread(std::move(body));
}

namespace {

bool (*exitBusy)() = nullptr;

// atexit is not told the exit status: a process ended here reports a failure.
void EndIfBusy() {
    if (exitBusy != nullptr && exitBusy()) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace

void EndAtExitWhile(bool (*busy)()) {
    static std::once_flag registered;
    std::call_once(registered, [busy] {
        exitBusy = busy;
        std::atexit(EndIfBusy);
    });
}

} // namespace CryptMod

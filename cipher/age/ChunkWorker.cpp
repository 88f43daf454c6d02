/*
 * Splits the indices between a helper thread, started on first need, and the caller, or runs all
 * of them on the caller when fewer than two are given or no thread could start.
 */
#include "ChunkWorker.h"

#include <system_error>

namespace CryptMod::age {

bool ChunkWorker::Started() {
    if (!helper_ && !failedToStart_) {
        try {
            helper_ = std::make_unique<HelperThread>();
        } catch (const std::system_error&) {
            // A failed start is never retried; every later call runs in the caller's lane.
            failedToStart_ = true;
        }
    }
    return helper_ != nullptr;
}

void ChunkWorker::ForEach(std::size_t count,
                          const std::function<void(std::size_t, std::size_t)>& body) {
    // Count 5 gives the helper 0 and 1, the caller 2 to 4; count 1 runs only here.
    const std::size_t half = count / 2;
    if (half == 0 || !Started()) {
        for (std::size_t i = 0; i < count; ++i) {
            body(CallerLane, i);
        }
        return;
    }
    helper_->Start([&body, half] {
        for (std::size_t i = 0; i < half; ++i) {
            body(HelperLane, i);
        }
    });
    for (std::size_t i = half; i < count; ++i) {
        body(CallerLane, i);
    }
    // Waiting before returning keeps body, captured by reference, alive while the helper uses it.
    helper_->Wait();
}

} // namespace CryptMod::age

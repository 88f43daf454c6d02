// The payload's chunks shared between the calling thread and a helper thread. Chunks
// are sealed and opened independently (each has its own nonce), and every chunk has a
// fixed place in the output, so the order of the file is kept. Each of the two threads
// has a lane of its own (state such as a cipher context kept per lane is never shared).
#pragma once

#include "cipher/core/HelperThread.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace CryptMod::age {

class ChunkWorker {
public:
    static constexpr std::size_t HelperLane = 0;
    static constexpr std::size_t CallerLane = 1;
    static constexpr std::size_t Lanes = 2;

    // Calls body(lane, i) for every i below count, the first half on the helper thread
    // (HelperLane), the rest on the calling one (CallerLane), and returns when all are
    // done. Without a thread (none could be started) all run here, in the caller's lane.
    void ForEach(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body);

private:
    bool Started();

    std::unique_ptr<HelperThread> helper_;
    bool failedToStart_ = false;
};

} // namespace CryptMod::age

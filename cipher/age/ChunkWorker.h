// The payload's chunks shared between the calling thread and a helper thread. Chunks
// are sealed and opened independently (each has its own nonce), and every chunk has a
// fixed place in the output, so the order of the file is kept.
#pragma once

#include "cipher/HelperThread.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace CryptMod::age {

class ChunkWorker {
public:
    // Calls body(i) for every i below count, the first half on the helper thread, and
    // returns when all are done. Without a thread (none could be started) all run here.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& body);

private:
    bool Started();

    std::unique_ptr<HelperThread> helper_;
    bool failedToStart_ = false;
};

} // namespace CryptMod::age

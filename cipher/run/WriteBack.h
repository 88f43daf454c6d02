// Starting the system's write-back of the target as a run goes: without it a large
// target piles up in memory as dirty pages and the final flush waits for all of it.
#pragma once

#include <cstdint>

namespace CryptMod {

// Write-back is started each time this much more has been written.
inline constexpr std::uint64_t WriteBackStretch = 8 * 1024 * 1024;

class WriteBack {
public:
    virtual ~WriteBack() = default;
    // Asks the system to start writing bytes [offset, offset + length) of fd to disk,
    // without waiting for it. Failures are of no concern: the final flush still runs.
    virtual void Start(int fd, std::uint64_t offset, std::uint64_t length) = 0;
};

// What the engine uses: sync_file_range() on Linux, nothing elsewhere, unless a test
// installs a stand-in (nullptr restores the system's).
WriteBack& CurrentWriteBack();
void InstallWriteBack(WriteBack* replacement);

} // namespace CryptMod

/*
 * Gives the engine its write-back: a file-local SystemWriteBack calls sync_file_range only on
 * Linux and does nothing elsewhere, unless InstallWriteBack has stored another object.
 */
#include "cipher/run/WriteBack.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace CryptMod {
namespace {

class SystemWriteBack final : public WriteBack {
public:
    void Start([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t offset,
               [[maybe_unused]] std::uint64_t length) override {
#ifdef __linux__
        ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#endif
    }
};

SystemWriteBack systemWriteBack;
WriteBack* installed = nullptr;

} // namespace

WriteBack& CurrentWriteBack() {
    // A null pointer, the start state and what InstallWriteBack(nullptr) sets, selects the system
    // object; the installed object is only pointed to, never deleted here.
    return installed != nullptr ? *installed : systemWriteBack;
}

void InstallWriteBack(WriteBack* replacement) {
    installed = replacement;
}

} // namespace CryptMod

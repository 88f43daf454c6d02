#include "cipher/run/WriteBack.h"

#include "platform/Seam.h"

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

platform::Seam<WriteBack>& Seam() {
    static SystemWriteBack system;
    static platform::Seam<WriteBack> seam(system);
    return seam;
}

} // namespace

WriteBack& CurrentWriteBack() {
    return Seam().Current();
}

void InstallWriteBack(WriteBack* replacement) {
    Seam().Install(replacement);
}

} // namespace CryptMod

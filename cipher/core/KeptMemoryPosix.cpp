#include "cipher/core/KeptMemory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc's

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace CryptMod {

void KeepFreedMemoryForNextRuns() {
#ifdef __GLIBC__
    // Blocks up to this size come from the heap and stay in it when freed.
    constexpr int KeptMemory = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, KeptMemory);
    mallopt(M_TRIM_THRESHOLD, KeptMemory);
#endif
}

} // namespace CryptMod

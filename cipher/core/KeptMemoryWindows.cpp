#include "cipher/core/KeptMemory.h"

namespace CryptMod {

// The process heap of Windows keeps freed blocks for reuse by itself.
void KeepFreedMemoryForNextRuns() {}

} // namespace CryptMod

// How freed memory is kept for the next run of a batch.
#pragma once

namespace CryptMod {

// Has the allocator keep the buffers a run frees (a few MiB) for the next run instead of
// giving them back to the system after every file: memory given back costs fresh pages
// again, which made a batch of small files several times slower than one file of their
// size. For the rest of the process; calling it again changes nothing.
void KeepFreedMemoryForNextRuns();

} // namespace CryptMod

#include "ScryptMemory.h"

// Sanitizers wrap mmap themselves and must see every mapping from their first moment, so
// their builds keep the plain mmap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif

#if defined(__linux__) && defined(__LP64__) && !defined(VELMORA_SANITIZED)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#define VELMORA_ADVISE_LARGE_MAPPINGS 1
#endif

namespace CryptMod::age {
namespace {
thread_local bool adviseLargeMappings = false;
} // namespace

LargeMappingsOnHugePages::LargeMappingsOnHugePages() : outer_(!adviseLargeMappings) {
    adviseLargeMappings = true;
}

LargeMappingsOnHugePages::~LargeMappingsOnHugePages() {
    if (outer_) {
        adviseLargeMappings = false;
    }
}

bool LargeMappingsOnHugePages::Supported() {
#ifdef VELMORA_ADVISE_LARGE_MAPPINGS
    return true;
#else
    return false;
#endif
}

bool LargeMappingsOnHugePages::Active() {
    return adviseLargeMappings;
}

} // namespace CryptMod::age

#ifdef VELMORA_ADVISE_LARGE_MAPPINGS
namespace {

using MmapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);

// The mmap this program would call without the definition below: the C library's, or a
// sanitizer's that wraps it. Found once; while it is being found (dlsym may map memory
// of its own) a mapping goes straight to the kernel.
void* NextMmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    static std::atomic<MmapFunction> next{nullptr};
    thread_local bool finding = false;
    MmapFunction function = next.load(std::memory_order_acquire);
    if (function == nullptr && !finding) {
        finding = true;
        function = reinterpret_cast<MmapFunction>(dlsym(RTLD_NEXT, "mmap"));
        finding = false;
        next.store(function, std::memory_order_release);
    }
    if (function == nullptr) {
        const long result = syscall(SYS_mmap, address, length, protection, flags, fd, offset);
        return result == -1 ? MAP_FAILED : reinterpret_cast<void*>(result);
    }
    return function(address, length, protection, flags, fd, offset);
}

} // namespace

// Every mmap of the process comes here and goes on unchanged, but for a large anonymous
// private mapping made inside a LargeMappingsOnHugePages scope. That one is advised onto
// huge pages before its memory is touched: a mapping asked to be filled at once
// (MAP_POPULATE, as libsodium asks) is made empty, advised, and then filled. A refused
// advice or fill leaves an ordinary mapping that fills as it is used, so its error is not
// passed on.
extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset) {
    using CryptMod::age::LargeMappingsOnHugePages;
    constexpr int PrivateAnonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    const bool advise = (flags & PrivateAnonymous) == PrivateAnonymous &&
                        length >= LargeMappingsOnHugePages::SmallestAdvised &&
                        LargeMappingsOnHugePages::Active();
    if (!advise) {
        return NextMmap(address, length, protection, flags, fd, offset);
    }
    void* mapped = NextMmap(address, length, protection, flags & ~MAP_POPULATE, fd, offset);
    if (mapped != MAP_FAILED) {
        const int saved = errno;
        madvise(mapped, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        if ((flags & MAP_POPULATE) != 0 && (protection & PROT_WRITE) != 0) {
            // In pieces: filling holds the address space's lock, and the other threads'
            // mmap and munmap (the payload's buffers, a stopped run's clean-up) then wait
            // for one piece, not for all of the mapping.
            constexpr std::size_t Piece = std::size_t{16} << 20;
            auto* const start = static_cast<char*>(mapped);
            for (std::size_t at = 0; at < length; at += Piece) {
                madvise(start + at, std::min(Piece, length - at), MADV_POPULATE_WRITE);
            }
        }
#endif
        errno = saved;
    }
    return mapped;
}
#endif

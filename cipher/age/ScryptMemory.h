// scrypt's work area on huge pages.
//
// At work factor 18 scrypt fills 256 MiB and then reads it back in an order that depends
// on the data, so on 4 KiB pages nearly every read misses the address cache (TLB). On
// 2 MiB pages the same key takes about a third less time. libsodium maps the work area
// itself and takes no memory from its caller, and a system whose transparent huge pages
// are left to programs ("madvise", the common default) gives them only to mappings that
// ask. So while a LargeMappingsOnHugePages is alive, large anonymous mappings made on its
// thread are advised onto huge pages. Other threads and mappings are not touched; where
// the system has no huge pages the advice is refused and nothing changes.
#pragma once

#include <cstddef>

namespace CryptMod::age {

class LargeMappingsOnHugePages {
public:
    LargeMappingsOnHugePages();
    ~LargeMappingsOnHugePages();
    LargeMappingsOnHugePages(const LargeMappingsOnHugePages&) = delete;
    LargeMappingsOnHugePages& operator=(const LargeMappingsOnHugePages&) = delete;

    // Mappings smaller than this gain nothing from the advice.
    static constexpr std::size_t SmallestAdvised = std::size_t{2} << 20;

    // Whether this build advises mappings at all (Linux; not under a sanitizer).
    static bool Supported();

    // Whether this thread is inside such a scope.
    static bool Active();

private:
    bool outer_;
};

} // namespace CryptMod::age

// Large anonymous mappings made inside a LargeMappingsOnHugePages scope are advised onto
// huge pages (and still filled when asked to be); everything else is mapped as before.
// The kernel's own account of each mapping (/proc/self/smaps) decides.
#include "cipher/age/ScryptMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using CryptMod::age::LargeMappingsOnHugePages;

namespace {

// Eight mebibytes, the size most cases map, is 8 * MiB = 8388608 bytes.
constexpr std::size_t MiB = std::size_t{1} << 20;

// Maps a region when constructed and unmaps it when destroyed. The address stays MAP_FAILED when
// mmap fails, and the destructor then skips munmap. Copying is deleted because two copies would
// unmap the same range twice. A descriptor of -1 goes with the anonymous flags, and a real one
// with a file mapping.
struct Mapped {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    Mapped(std::size_t size, int flags, int fd = -1) : length(size) {
        address = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, fd, 0);
    }
    ~Mapped() {
        if (address != MAP_FAILED) {
            munmap(address, length);
        }
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
};

struct Account {
    bool found = false;
    bool advised = false;    // "hg" among the mapping's flags
    std::size_t rssKiB = 0;  // memory already filled
    std::size_t hugeKiB = 0; // of it, on huge pages
};

// Finds the smaps header that starts with the address in lower-case hex followed by '-', then
// reads that mapping's Rss, AnonHugePages and VmFlags lines. It returns at VmFlags, so lines from
// later mappings are never taken, and found stays false when no header matches. The sizes are in
// kB: stoul skips the leading blanks and stops at the unit, so "Rss:    8192 kB" gives 8192.
Account AccountOf(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::ostringstream start;
    start << std::hex << reinterpret_cast<std::uintptr_t>(address) << '-';
    Account account;
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(start.str(), 0) == 0) {
            inside = account.found = true;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            account.rssKiB = std::stoul(line.substr(4));
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            account.hugeKiB = std::stoul(line.substr(14));
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // The added blank lets a flag at the very end match too: "... ac hg" becomes "... ac
            // hg ", which contains " hg ".
            account.advised = (line + ' ').find(" hg ") != std::string::npos;
            return account;
        }
    }
    return account;
}

// Both the build's own support and the kernel's sysfs switch must be present; otherwise the tests
// that read the advice are skipped.
bool SystemHasHugePages() {
    return LargeMappingsOnHugePages::Supported() &&
           access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) == 0;
}

// Whether advised mappings get huge pages here (not when the system turned them off).
bool AdvisedMappingsGetHugePages() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    // The kernel brackets the chosen setting, as in "always [madvise] never"; only "[never]" means
    // advised mappings get no huge pages.
    return text.find("[never]") == std::string::npos;
}

} // namespace

TEST(ScryptMemory, OnlyLargeAnonymousPrivateMappingsInsideTheScopeAreAdvised) {
    if (!SystemHasHugePages()) {
        GTEST_SKIP() << "no transparent huge pages in this build or on this system";
    }
    struct Case {
        const char* what;
        bool inScope;
        std::size_t size;
        int flags;
        bool advised;
        bool filled;
    };
    const int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    // One page (4096 bytes) below SmallestAdvised must go unadvised while SmallestAdvised itself
    // is advised. Shared anonymous mappings and mappings made outside the scope stay unadvised
    // even at 8 MiB.
    const Case cases[] = {
        {"large, in scope", true, 8 * MiB, anonymous, true, false},
        {"large, filled at once, in scope", true, 8 * MiB, anonymous | MAP_POPULATE, true, true},
        {"exactly the smallest advised", true, LargeMappingsOnHugePages::SmallestAdvised, anonymous,
         true, false},
        {"just below it", true, LargeMappingsOnHugePages::SmallestAdvised - 4096, anonymous, false,
         false},
        {"shared", true, 8 * MiB, MAP_SHARED | MAP_ANONYMOUS, false, false},
        {"outside the scope", false, 8 * MiB, anonymous, false, false},
        {"filled at once, outside", false, 8 * MiB, anonymous | MAP_POPULATE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<LargeMappingsOnHugePages> scope;
        if (c.inScope) {
            scope.emplace();
        }
        const Mapped mapped(c.size, c.flags);
        // The scope ends before the account is read, which shows that the advice stays with a
        // mapping once it is made.
        scope.reset();
        ASSERT_NE(mapped.address, MAP_FAILED);
        const Account account = AccountOf(mapped.address);
        ASSERT_TRUE(account.found);
        EXPECT_EQ(account.advised, c.advised);
        if (c.filled) {
            // MAP_POPULATE fills every page at once, so 8 MiB needs an Rss of at least 8192 kB,
            // and 8192 * 1024 = 8388608 bytes.
            EXPECT_GE(account.rssKiB * 1024, c.size);
            // Filled after the advice, not before it: the fill itself is on huge pages.
            if (c.advised && AdvisedMappingsGetHugePages()) {
                EXPECT_GT(account.hugeKiB, 0U);
            }
        }
        // The memory is usable either way.
        std::memset(mapped.address, 0x5a, c.size);
        EXPECT_EQ(static_cast<unsigned char*>(mapped.address)[c.size - 1], 0x5a);
    }
}

TEST(ScryptMemory, AFileMappingIsLeftAlone) {
    if (!SystemHasHugePages()) {
        GTEST_SKIP() << "no transparent huge pages in this build or on this system";
    }
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The file is first grown to 4 MiB so that the whole mapping has bytes behind it.
    ASSERT_EQ(ftruncate(fileno(file), 4 * MiB), 0);
    const LargeMappingsOnHugePages scope;
    const Mapped mapped(4 * MiB, MAP_PRIVATE, fileno(file));
    ASSERT_NE(mapped.address, MAP_FAILED);
    // A private mapping of a file, made inside a scope, must carry no advice.
    EXPECT_FALSE(AccountOf(mapped.address).advised);
    std::fclose(file);
}

TEST(ScryptMemory, TheScopeBelongsToItsThreadAndNestedScopesKeepIt) {
    EXPECT_FALSE(LargeMappingsOnHugePages::Active());
    {
        const LargeMappingsOnHugePages outer;
        {
            const LargeMappingsOnHugePages inner;
            EXPECT_TRUE(LargeMappingsOnHugePages::Active());
        }
        // Leaving the inner scope must not end the outer one.
        EXPECT_TRUE(LargeMappingsOnHugePages::Active());
        // Starting at true means the other thread must actively report false for the check to
        // pass.
        bool elsewhere = true;
        std::thread([&] { elsewhere = LargeMappingsOnHugePages::Active(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(LargeMappingsOnHugePages::Active());
}

TEST(ScryptMemory, AFailedMappingStillFailsWithItsError) {
    const LargeMappingsOnHugePages scope;
    // errno is cleared first, so a non-zero value afterwards shows that the failing call made
    // inside the scope set it.
    errno = 0;
    const Mapped mapped(8 * MiB, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1);
    // Without an address MAP_FIXED_NOREPLACE asks for page 0, which is never given.
    EXPECT_EQ(mapped.address, MAP_FAILED);
    EXPECT_NE(errno, 0);
}

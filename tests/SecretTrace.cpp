#include "SecretTrace.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace testing_support {
namespace {

constexpr unsigned char Mask = 0xA5;
// A freed heap block's first bytes become the allocator's own links.
constexpr std::size_t SkippedHead = 32;

// The scan's own memory comes straight from the system, not from the heap it searches:
// a block it took from the heap could be the very block that held a left-behind copy.
class Workspace {
public:
    explicit Workspace(std::size_t size)
        : size_(size), data_(static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
        if (data_ == MAP_FAILED) {
            throw std::runtime_error("no memory for the scan");
        }
    }
    ~Workspace() {
        sodium_memzero(data_, size_);
        ::munmap(data_, size_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    char* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    char* data_;
};

// Reads all of a small file of the system into `into`; its length, or 0.
std::size_t ReadWhole(const char* path, char* into, std::size_t room) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    std::size_t size = 0;
    ssize_t got = 0;
    while (size < room && (got = ::read(fd, into + size, room - size)) > 0) {
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return size < room ? size : 0;
}

// Whether a line of /proc/self/maps is a mapping worth reading, and its bounds.
bool ReadableRegion(std::string_view line, std::uintptr_t& start, std::uintptr_t& end) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string_view::npos || space == std::string_view::npos ||
        std::from_chars(line.data(), line.data() + dash, start, 16).ec != std::errc{} ||
        std::from_chars(line.data() + dash + 1, line.data() + space, end, 16).ec != std::errc{}) {
        return false;
    }
    const std::size_t permissions = space + 1;
    // Sanitizers reserve terabytes of shadow that reads would only fill with zero pages;
    // the kernel's own pages cannot be read.
    return line[permissions] == 'r' && end - start <= (std::uintptr_t{1} << 30) &&
           line.find("[vvar") == std::string_view::npos &&
           line.find("[vsyscall]") == std::string_view::npos;
}

} // namespace

TracedPassword::TracedPassword(std::size_t length, unsigned variant) {
    std::uint32_t state = 0x9E3779B9u * (variant + 1);
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        const char c = static_cast<char>('!' + (state >> 24) % 94);
        masked_.push_back(static_cast<char>(c ^ Mask));
    }
    MakeTails();
}

TracedPassword TracedPassword::Of(std::string_view clear) {
    TracedPassword traced;
    traced.masked_.reserve(clear.size());
    for (const char c : clear) {
        traced.masked_.push_back(static_cast<char>(c ^ Mask));
    }
    traced.MakeTails();
    return traced;
}

// What a scan looks for is made here, before the code under test runs.
void TracedPassword::MakeTails() {
    if (masked_.size() <= SkippedHead) {
        throw std::invalid_argument("too short to be traced");
    }
    for (std::size_t i = SkippedHead; i < masked_.size(); ++i) {
        tail_.push_back(masked_[i]);
        tailUtf16_.push_back(masked_[i]);
        tailUtf16_.push_back(static_cast<char>(Mask));
    }
}

CryptMod::SecretText TracedPassword::Reveal() const {
    CryptMod::SecretText text;
    text.str().reserve(masked_.size());
    for (char c : masked_) {
        text.str().push_back(static_cast<char>(c ^ Mask));
    }
    return text;
}

QString TracedPassword::RevealUtf16() const {
    QString text(static_cast<qsizetype>(masked_.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < masked_.size(); ++i) {
        text[static_cast<qsizetype>(i)] =
            QChar(static_cast<char16_t>(static_cast<unsigned char>(masked_[i]) ^ Mask));
    }
    return text;
}

bool TracedPassword::FoundInMemory(bool utf16) const {
    // The needle stays masked; each byte of memory is compared with its mask applied.
    const std::string_view needle = utf16 ? tailUtf16_ : tail_;
    constexpr std::size_t MapsRoom = 8 << 20;
    constexpr std::size_t Piece = 1 << 20;
    Workspace workspace(MapsRoom + Piece + needle.size());
    const std::size_t mapsSize = ReadWhole("/proc/self/maps", workspace.data(), MapsRoom);
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0 || mapsSize == 0 || needle.empty()) {
        throw std::runtime_error("cannot read this process's memory");
    }
    auto* const buffer = reinterpret_cast<unsigned char*>(workspace.data() + MapsRoom);
    const auto matches = [&](const unsigned char* at) {
        for (std::size_t j = 0; j < needle.size(); ++j) {
            if ((at[j] ^ Mask) != static_cast<unsigned char>(needle[j])) {
                return false;
            }
        }
        return true;
    };
    bool found = false;
    std::string_view maps(workspace.data(), mapsSize);
    while (!maps.empty() && !found) {
        const std::size_t lineEnd = std::min(maps.find('\n'), maps.size());
        const std::string_view line = maps.substr(0, lineEnd);
        maps.remove_prefix(std::min(lineEnd + 1, maps.size()));
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        if (!ReadableRegion(line, start, end)) {
            continue;
        }
        for (std::uintptr_t at = start; at < end && !found; at += Piece) {
            const std::size_t want = std::min<std::uintptr_t>(Piece + needle.size() - 1, end - at);
            const ssize_t got = ::pread(memory, buffer, want, static_cast<off_t>(at));
            if (got < static_cast<ssize_t>(needle.size())) {
                break; // unreadable after all (a guard page), or too little to hold it
            }
            for (std::size_t i = 0; i + needle.size() <= static_cast<std::size_t>(got); ++i) {
                if (matches(buffer + i)) {
                    found = true;
                    break;
                }
            }
        }
    }
    ::close(memory);
    return found;
}

} // namespace testing_support

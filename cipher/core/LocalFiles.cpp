#include "cipher/core/LocalFiles.h"

#include <algorithm>

namespace CryptMod {
namespace {

// The longest name a folder entry may have on the file systems the program meets.
constexpr std::size_t LongestName = 255;
constexpr std::string_view TemporaryMark = ".velmora-";

} // namespace

std::string TemporaryStem(std::string_view name) {
    const std::size_t room = LongestName - 1 - TemporaryMark.size() - TemporaryLetters;
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return "." + std::string(name.substr(0, keep)) + std::string(TemporaryMark);
}

} // namespace CryptMod

/*
 * Tells binary age (the version prefix at byte zero) from armored age (the begin line after
 * whitespace); anything else gives nullopt.
 */
#include "cipher/age/AgeFormat.h"

namespace CryptMod::age {

std::optional<Encoding> LooksLikeAge(std::string_view bytes) {
    if (bytes.starts_with(VersionPrefix)) {
        return Encoding::Binary;
    }
    // Input of only whitespace gives npos and so nullopt.
    const auto start = bytes.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && bytes.substr(start).starts_with(ArmorBeginLine)) {
        return Encoding::Armored;
    }
    return std::nullopt;
}

} // namespace CryptMod::age

// The age format's fixed words and limits, and how a file in it looks from its first
// bytes.
#pragma once

#include "cipher/core/Formats.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace CryptMod::age {

// Every version line starts so; the reader takes only VersionLine, so a file of a later
// version is still recognised as age and named as such.
inline constexpr std::string_view VersionPrefix = "age-encryption.org/";
inline constexpr std::string_view VersionLine = "age-encryption.org/v1";

inline constexpr std::string_view ArmorBeginLine = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view ArmorEndLine = "-----END AGE ENCRYPTED FILE-----";

// The largest header read: some 300,000 recipients. A valid header may be larger, but
// holding it, and trying every stanza, would take hundreds of megabytes.
inline constexpr std::size_t MaxHeaderSize = 32 * 1024 * 1024;

enum class Encoding { Binary, Armored };

// Whether firstBytes start an age file (binary: the version prefix; armored: the armor's
// begin line after optional whitespace), and how it is encoded.
std::optional<Encoding> LooksLikeAge(std::string_view firstBytes);

} // namespace CryptMod::age

// Bech32 strings (BIP 173) without the length limit, as the age format uses them for
// its keys: a human-readable part, the separator "1", 5-bit data and a checksum.
#pragma once

#include "cipher/core/Secret.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

// Secret keys pass through as 5-bit words and bytes: every buffer of them is wiped when
// it is given back.
using Bech32Words = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

struct Bech32Data {
    std::string hrp;   // lower case
    Bech32Words words; // 5-bit values, checksum removed
};

// All lower case, in a string of exactly its size (no copies left by growing).
std::string EncodeBech32(std::string_view hrp, const Bech32Words& words);

// Accepts all-lower or all-upper case; nullopt for anything that is not a valid Bech32
// string (bad characters, mixed case, no or empty human-readable part, bad checksum).
std::optional<Bech32Data> DecodeBech32(std::string_view text);

// Regroups bytes into 5-bit words, the last padded with zero bits.
Bech32Words BytesToWords(const std::uint8_t* bytes, std::size_t size);

// The reverse; nullopt when the padding is longer than four bits or not zero.
std::optional<Bech32Words> WordsToBytes(const Bech32Words& words);

} // namespace CryptMod::age

// Bech32 strings (BIP 173) without the length limit, as the age format uses them for
// its keys: a human-readable part, the separator "1", 5-bit data and a checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

struct Bech32Data {
    std::string hrp;                 // lower case
    std::vector<std::uint8_t> words; // 5-bit values, checksum removed
};

// All lower case.
std::string EncodeBech32(std::string_view hrp, const std::vector<std::uint8_t>& words);

// Accepts all-lower or all-upper case; nullopt for anything that is not a valid Bech32
// string (bad characters, mixed case, no or empty human-readable part, bad checksum).
std::optional<Bech32Data> DecodeBech32(std::string_view text);

// Regroups bytes into 5-bit words, the last padded with zero bits.
std::vector<std::uint8_t> BytesToWords(const std::uint8_t* bytes, std::size_t size);

// The reverse; nullopt when the padding is longer than four bits or not zero.
std::optional<std::vector<std::uint8_t>> WordsToBytes(const std::vector<std::uint8_t>& words);

} // namespace CryptMod::age

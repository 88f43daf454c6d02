/*
 * Converts between Bech32 text and 5-bit words, and between words and bytes. Encoding expands the
 * human-readable part into words, adds the data words and six zero words, runs the checksum
 * polynomial and writes the data and then the six 5-bit groups of the result. Decoding checks
 * characters and case, splits at the last '1', maps each character back to its index in Charset,
 * and accepts only when the polynomial over the hrp and all the words gives 1. BytesToWords and
 * WordsToBytes regroup bits through an accumulator, and only WordsToBytes refuses bad padding.
 */
#include "Bech32.h"

#include <array>

namespace CryptMod::age {
namespace {

constexpr std::string_view Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t ChecksumWords = 6;
// The separator's index is the hrp's length, so this limits the hrp alone; the whole string has no
// length limit.
constexpr std::size_t MaxHrpLength = 83;

// The remainder stays in 30 bits: each word shifts it left by five, and the five bits pushed out
// above bit 24 pick which generator values are XORed in. A valid string leaves exactly 1.
std::uint32_t PolyMod(const Bech32Words& values) {
    constexpr std::array<std::uint32_t, 5> generator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa,
                                                        0x3d4233dd, 0x2a1462b3};
    std::uint32_t check = 1;
    for (const std::uint8_t value : values) {
        const std::uint32_t top = check >> 25;
        check = ((check & 0x1ffffff) << 5) ^ value;
        for (std::size_t i = 0; i < generator.size(); ++i) {
            if ((top >> i) & 1) {
                check ^= generator[i];
            }
        }
    }
    return check;
}

// The high three bits of each character, a zero, then the low five bits; 'a' (97) gives 3 in the
// first run and 1 in the second.
Bech32Words ExpandHrp(std::string_view hrp) {
    Bech32Words values;
    values.reserve(hrp.size() * 2 + 1);
    for (const char c : hrp) {
        values.push_back(static_cast<std::uint8_t>(c) >> 5);
    }
    values.push_back(0);
    for (const char c : hrp) {
        values.push_back(static_cast<std::uint8_t>(c) & 31);
    }
    return values;
}

// For decoding, words still hold their six checksum words, so the checksum covers itself.
Bech32Words Checked(std::string_view hrp, const Bech32Words& words) {
    Bech32Words values = ExpandHrp(hrp);
    values.insert(values.end(), words.begin(), words.end());
    return values;
}

// ASCII letters only; anything else is returned unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string EncodeBech32(std::string_view hrp, const Bech32Words& words) {
    Bech32Words values = Checked(hrp, words);
    // Zero words stand in for the checksum; XOR with 1 gives the value that makes a decoder's
    // PolyMod come out as 1.
    values.insert(values.end(), ChecksumWords, 0);
    const std::uint32_t mod = PolyMod(values) ^ 1;
    std::string text;
    text.reserve(hrp.size() + 1 + words.size() + ChecksumWords);
    text += hrp;
    text += '1';
    for (const std::uint8_t word : words) {
        // Each word must be below 32 to index the 32-character table.
        text += Charset[word];
    }
    for (std::size_t i = 0; i < ChecksumWords; ++i) {
        // Most significant group first: i = 0 takes bits 25 to 29 of mod.
        text += Charset[(mod >> (5 * (ChecksumWords - 1 - i))) & 31];
    }
    return text;
}

std::optional<Bech32Data> DecodeBech32(std::string_view text) {
    bool lower = false;
    bool upper = false;
    for (const char c : text) {
        // Only printable ASCII without space passes.
        if (c < 33 || c > 126) {
            return std::nullopt;
        }
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (lower && upper) {
        return std::nullopt;
    }
    // The last '1' is used because the hrp may contain '1' and Charset has none.
    const std::size_t separator = text.rfind('1');
    // Index 0 means an empty hrp; fewer than six characters after it leave no room for the
    // checksum. Empty data is allowed.
    if (separator == std::string_view::npos || separator == 0 || separator > MaxHrpLength ||
        text.size() - separator - 1 < ChecksumWords) {
        return std::nullopt;
    }
    Bech32Data result;
    for (const char c : text.substr(0, separator)) {
        result.hrp += Lower(c);
    }
    Bech32Words words;
    words.reserve(text.size() - separator - 1);
    for (const char c : text.substr(separator + 1)) {
        // Lowering lets all-upper strings decode, as Charset is lower case.
        const std::size_t index = Charset.find(Lower(c));
        if (index == std::string_view::npos) {
            return std::nullopt;
        }
        words.push_back(static_cast<std::uint8_t>(index));
    }
    if (PolyMod(Checked(result.hrp, words)) != 1) {
        return std::nullopt;
    }
    // At least six words are known to be present, from the length check above.
    words.resize(words.size() - ChecksumWords);
    result.words = std::move(words);
    return result;
}

// Only the lowest 12 bits of the accumulator are ever read, so bits shifted out of the 32 do not
// matter. One byte 0xFF gives word 31 (0xFF >> 3), then a padded word 28 (0xFF << 2, low five
// bits).
Bech32Words BytesToWords(const std::uint8_t* bytes, std::size_t size) {
    Bech32Words words;
    words.reserve((size * 8 + 4) / 5);
    std::uint32_t accumulator = 0;
    unsigned bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        accumulator = (accumulator << 8) | bytes[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            words.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 31));
        }
    }
    if (bits > 0) {
        words.push_back(static_cast<std::uint8_t>((accumulator << (5 - bits)) & 31));
    }
    return words;
}

// Bits left over never exceed 12 (at most 7 plus 5), so masking with 0xfff keeps all that is read.
std::optional<Bech32Words> WordsToBytes(const Bech32Words& words) {
    Bech32Words bytes;
    bytes.reserve(words.size() * 5 / 8);
    std::uint32_t accumulator = 0;
    unsigned bits = 0;
    for (const std::uint8_t word : words) {
        accumulator = ((accumulator << 5) | word) & 0xfff;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xff));
        }
    }
    // Words 31 then 28 give byte 0xFF with two bits left, both zero, so they are accepted; 31 then
    // 29 leaves a set bit and is refused. Five or more leftover bits would be a whole padding
    // word.
    if (bits >= 5 || (accumulator & ((1U << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace CryptMod::age

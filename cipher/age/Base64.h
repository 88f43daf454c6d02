// Base64 as the age format needs it: the header's unpadded form, where only the
// canonical encoding of a value is accepted, and the padded form of the armor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::age {

// Unpadded standard base64 (RFC 4648 section 4, no "=").
std::string EncodeBase64(const unsigned char* bytes, std::size_t size);

// Decodes unpadded standard base64 into out; false for any other character, padding,
// an impossible length, or non-zero unused bits (a second spelling of the same bytes).
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

// Decodes exactly `size` bytes into out; false as above or for another length.
bool DecodeBase64Exact(std::string_view text, unsigned char* out, std::size_t size);

// Padded standard base64 of the armor, in place of a caller's buffer: encodes size
// bytes into out (room for EncodedSize(size)), returns the characters written.
std::size_t EncodePaddedBase64(const unsigned char* bytes, std::size_t size, char* out);

// Decodes a padded group of characters (a multiple of four) into out; -1 when it is
// not the canonical padded encoding of some bytes.
std::ptrdiff_t DecodePaddedBase64(std::string_view text, unsigned char* out, std::size_t room);

inline bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

} // namespace CryptMod::age

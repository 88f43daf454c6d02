#include "Base64.h"

#include "cipher/age/KeyBytes.h"

namespace CryptMod::age {
namespace {

// libsodium accepts some non-canonical spellings (unused low bits set); encoding the
// result again and comparing refuses them, as the format demands.
bool Canonical(std::string_view text, const unsigned char* bytes, std::size_t size, int variant) {
    std::string again(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(again.data(), again.size(), bytes, size, variant);
    again.resize(again.size() - 1); // the terminating zero
    return again == text;
}

std::ptrdiff_t Decode(std::string_view text, unsigned char* out, std::size_t room, int variant) {
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, room, text.data(), text.size(), nullptr, &length, &end, variant) !=
            0 ||
        end != text.data() + text.size()) {
        return -1;
    }
    // Whole groups of four characters have one spelling only; just a short or padded
    // last group can hide unused bits.
    const bool wholeGroups = text.size() % 4 == 0 && (text.empty() || text.back() != '=');
    if (!wholeGroups && !Canonical(text, out, length, variant)) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(length);
}

} // namespace

std::string EncodeBase64(const unsigned char* bytes, std::size_t size) {
    const int variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    std::string text(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, variant);
    text.resize(text.size() - 1);
    return text;
}

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    for (const char c : text) {
        if (!IsBase64Char(c)) {
            return false;
        }
    }
    out.resize(text.size() * 3 / 4 + 1);
    const std::ptrdiff_t length =
        Decode(text, out.data(), out.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    if (length < 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

bool DecodeBase64Exact(std::string_view text, unsigned char* out, std::size_t size) {
    // The only length that can hold exactly `size` bytes without padding.
    if (text.size() != (size * 4 + 2) / 3) {
        return false;
    }
    for (const char c : text) {
        if (!IsBase64Char(c)) {
            return false;
        }
    }
    return Decode(text, out, size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) ==
           static_cast<std::ptrdiff_t>(size);
}

std::size_t EncodePaddedBase64(const unsigned char* bytes, std::size_t size, char* out) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    const std::size_t length = sodium_base64_encoded_len(size, variant);
    sodium_bin2base64(out, length, bytes, size, variant);
    return length - 1;
}

std::ptrdiff_t DecodePaddedBase64(std::string_view text, unsigned char* out, std::size_t room) {
    if (text.size() % 4 != 0) {
        return -1;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Padding only at the very end of the group.
        if (!IsBase64Char(text[i]) && !(text[i] == '=' && i + 2 >= text.size())) {
            return -1;
        }
    }
    return Decode(text, out, room, sodium_base64_VARIANT_ORIGINAL);
}

} // namespace CryptMod::age

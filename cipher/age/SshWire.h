// The SSH wire format's fields (RFC 4251 section 5): big-endian 32-bit lengths before
// strings and multi-precision integers, read from a buffer without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace CryptMod::age {

class WireReader {
public:
    WireReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool ReadUint32(std::uint32_t& value) {
        if (size_ - at_ < 4) {
            return false;
        }
        value = std::uint32_t{data_[at_]} << 24 | std::uint32_t{data_[at_ + 1]} << 16 |
                std::uint32_t{data_[at_ + 2]} << 8 | std::uint32_t{data_[at_ + 3]};
        at_ += 4;
        return true;
    }
    bool ReadByte(std::uint8_t& value) {
        if (at_ == size_) {
            return false;
        }
        value = data_[at_++];
        return true;
    }
    // A length-prefixed string; false when the buffer ends before it does.
    bool ReadString(std::string_view& value) {
        std::uint32_t length = 0;
        if (!ReadUint32(length) || size_ - at_ < length) {
            return false;
        }
        value = {reinterpret_cast<const char*>(data_ + at_), length};
        at_ += length;
        return true;
    }
    bool AtEnd() const { return at_ == size_; }
    std::size_t Remaining() const { return size_ - at_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Whether a field is a name as SSH writes them (a key type, a cipher): a word of
// printable ASCII, at most 64 characters (RFC 4251 section 6). Anything else is damage,
// not a name of something unknown.
inline bool IsWireName(std::string_view field) {
    if (field.empty() || field.size() > 64) {
        return false;
    }
    for (const char c : field) {
        if (c <= ' ' || c >= '\x7f') {
            return false;
        }
    }
    return true;
}

inline const unsigned char* WireBytes(std::string_view field) {
    return reinterpret_cast<const unsigned char*>(field.data());
}

} // namespace CryptMod::age

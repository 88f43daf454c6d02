#include "OpensshKeyEdit.h"

#include "cipher/age/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace testing_support {
namespace {

const std::string OpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
const std::string OpensshEnd = "-----END OPENSSH PRIVATE KEY-----\n";
const std::string OpensshMagic{"openssh-key-v1\0", 15};

std::uint32_t TakeNumber(std::string_view& rest) {
    if (rest.size() < 4) {
        ADD_FAILURE() << "the key file ends inside a number";
        rest = {};
        return 0;
    }
    const std::uint32_t number = std::uint32_t{static_cast<unsigned char>(rest[0])} << 24 |
                                 std::uint32_t{static_cast<unsigned char>(rest[1])} << 16 |
                                 std::uint32_t{static_cast<unsigned char>(rest[2])} << 8 |
                                 std::uint32_t{static_cast<unsigned char>(rest[3])};
    rest.remove_prefix(4);
    return number;
}

std::string TakeString(std::string_view& rest) {
    const std::uint32_t size = TakeNumber(rest);
    EXPECT_LE(size, rest.size()) << "the key file ends inside a string";
    const std::string value(rest.substr(0, size));
    rest.remove_prefix(std::min<std::size_t>(rest.size(), size));
    return value;
}

} // namespace

std::string WireString(const std::string& value) {
    const auto size = static_cast<std::uint32_t>(value.size());
    return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                       static_cast<char>(size >> 8), static_cast<char>(size)} +
           value;
}

OpensshKeyFields SplitKey(const std::string& text) {
    std::string encoded;
    for (const char c :
         text.substr(OpensshBegin.size(), text.size() - OpensshBegin.size() - OpensshEnd.size())) {
        if (c != '\n') {
            encoded += c;
        }
    }
    std::string blob(encoded.size(), '\0');
    const std::ptrdiff_t size = CryptMod::age::DecodePaddedBase64(
        encoded, reinterpret_cast<unsigned char*>(blob.data()), blob.size());
    EXPECT_GT(size, 0) << text;
    blob.resize(static_cast<std::size_t>(std::max<std::ptrdiff_t>(size, 0)));
    EXPECT_TRUE(blob.starts_with(OpensshMagic));
    std::string_view rest(blob);
    rest.remove_prefix(std::min(rest.size(), OpensshMagic.size()));
    OpensshKeyFields fields;
    fields.cipher = TakeString(rest);
    fields.kdf = TakeString(rest);
    fields.kdfOptions = TakeString(rest);
    EXPECT_EQ(TakeNumber(rest), 1u) << "keys in the file";
    fields.publicKey = TakeString(rest);
    fields.section = TakeString(rest);
    fields.tag = std::string(rest);
    return fields;
}

std::string JoinKey(const OpensshKeyFields& fields) {
    const std::string blob = OpensshMagic + WireString(fields.cipher) + WireString(fields.kdf) +
                             WireString(fields.kdfOptions) + std::string("\0\0\0\1", 4) +
                             WireString(fields.publicKey) + WireString(fields.section) + fields.tag;
    std::string encoded((blob.size() + 2) / 3 * 4, '\0');
    encoded.resize(CryptMod::age::EncodePaddedBase64(
        reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), encoded.data()));
    std::string text = OpensshBegin;
    for (std::size_t at = 0; at < encoded.size(); at += 70) {
        text += encoded.substr(at, 70) + "\n";
    }
    return text + OpensshEnd;
}

void SetBcryptRounds(OpensshKeyFields& fields, std::uint32_t rounds) {
    ASSERT_GE(fields.kdfOptions.size(), 4u);
    const std::string number{static_cast<char>(rounds >> 24), static_cast<char>(rounds >> 16),
                             static_cast<char>(rounds >> 8), static_cast<char>(rounds)};
    fields.kdfOptions.replace(fields.kdfOptions.size() - 4, 4, number);
}

} // namespace testing_support

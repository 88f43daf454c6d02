/*
 * Builds, for each distinct password character, tables that map every byte to its digit line with
 * CR LF and map a line back to its byte. PasswordTables builds one table per distinct character:
 * distinct_ owns the tables, and byPosition_ holds a pointer for each password position in the
 * password's order.
 */
#include "LineTables.h"

#include "DigitCipher.h"

#include <algorithm>

namespace CryptMod {
namespace {

std::unique_ptr<KeyTables> BuildTables(char key) {
    auto tables = std::make_unique<KeyTables>();
    tables->decode.fill(-1);
    for (int byte = 0; byte < 256; ++byte) {
        const char data = static_cast<char>(byte);
        const std::string line = EncryptChar(std::string_view(&data, 1), std::string_view(&key, 1));
        EncodedLine& encoded = tables->encode[static_cast<std::size_t>(byte)];
        encoded.bytes.fill(0);
        std::copy(line.begin(), line.end(), encoded.bytes.begin());
        encoded.bytes[line.size()] = '\r';
        encoded.bytes[line.size() + 1] = '\n';
        encoded.length = static_cast<std::uint8_t>(line.size() + 2);

        // A 1 above the highest digit keeps lines of different lengths apart: the 7-digit line
        // "0000001" gives 128 | 64 = 192.
        unsigned index = 1U << line.size();
        for (std::size_t i = 0; i < line.size(); ++i) {
            index |= (line[i] == '1' ? 1U : 0U) << i;
        }
        tables->decode[index] = static_cast<std::int16_t>(byte);
    }
    return tables;
}

} // namespace

PasswordTables::PasswordTables(std::string_view codes) {
    std::array<const KeyTables*, 256> byCode{};
    byPosition_.reserve(codes.size());
    for (char code : codes) {
        const KeyTables*& slot = byCode[static_cast<unsigned char>(code)];
        if (slot == nullptr) {
            distinct_.push_back(BuildTables(code));
            slot = distinct_.back().get();
        }
        byPosition_.push_back(slot);
    }
}

} // namespace CryptMod

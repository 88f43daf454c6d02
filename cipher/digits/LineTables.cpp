/*
 * Builds one encode and decode table per distinct password code by running EncryptChar on all 256
 * bytes, and has each password position point at the tables of its code. DecodeRun reads table
 * indices eight at a time through decodeAt_, whose eight extra entries repeat the first positions,
 * and checks for refused lines once at the end.
 */
#include "cipher/digits/LineTables.h"

#include "cipher/digits/DigitCipher.h"

#include <sodium.h>

#include <algorithm>

namespace CryptMod {
namespace {

std::unique_ptr<KeyTables> BuildTables(char key) {
    auto tables = std::make_unique<KeyTables>();
    // Any index that no byte produces keeps -1, and DecodeRun detects a refused line by that sign.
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

        // For example, the line "1011000" gives 128 | 1 | 4 | 8 = 141: the length bit, then digit
        // i in bit i.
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
        // Repeated codes share one KeyTables: the password "aba" builds two tables, not three.
        const KeyTables*& slot = byCode[static_cast<unsigned char>(code)];
        if (slot == nullptr) {
            distinct_.push_back(BuildTables(code));
            slot = distinct_.back().get();
        }
        byPosition_.push_back(slot);
    }
    if (!byPosition_.empty()) {
        decodeAt_.reserve(byPosition_.size() + 8);
        // With three positions, entries 0 to 10 hold the tables of positions
        // 0,1,2,0,1,2,0,1,2,0,1.
        for (std::size_t position = 0; position < byPosition_.size() + 8; ++position) {
            decodeAt_.push_back(byPosition_[position % byPosition_.size()]->decode.data());
        }
    }
}

PasswordTables::~PasswordTables() {
    for (const auto& tables : distinct_) {
        sodium_memzero(tables.get(), sizeof(KeyTables));
    }
    sodium_memzero(byPosition_.data(), byPosition_.size() * sizeof(byPosition_[0]));
    sodium_memzero(decodeAt_.data(), decodeAt_.size() * sizeof(decodeAt_[0]));
}

bool PasswordTables::DecodeRun(const std::uint16_t* indices, std::size_t count,
                               std::size_t& position, char* out) const {
    const std::int16_t* const* const decodeAt = decodeAt_.data();
    const std::size_t length = byPosition_.size();
    std::size_t at = position;
    // A line that does not decode is looked for once at the end, not after each line.
    int refused = 0;
    std::size_t i = 0;
    // Reading tables[k] for k up to 7 from any at below length stays within the size() + 8
    // entries.
    for (; i + 8 <= count; i += 8) {
        const std::int16_t* const* const tables = decodeAt + at;
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
            const std::int16_t byte = tables[k][indices[i + k]];
            refused |= byte;
            out[i + k] = static_cast<char>(byte);
        }
        at += 8;
        // A loop rather than one subtraction: with length 3, at = 2 + 8 = 10 falls to 7, then 4,
        // then 1.
        while (at >= length) {
            at -= length;
        }
    }
    for (; i < count; ++i) {
        const std::int16_t byte = decodeAt[at][indices[i]];
        refused |= byte;
        out[i] = static_cast<char>(byte);
        if (++at == length) {
            at = 0;
        }
    }
    // Decoded bytes are 0 to 255, so only a -1 makes the OR negative; position is left untouched
    // then.
    if (refused < 0) {
        return false;
    }
    position = at;
    return true;
}

} // namespace CryptMod

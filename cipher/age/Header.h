// The text header of an age file: the version line, the recipient stanzas and the MAC
// line. Written whole; read incrementally from the start of the file, then parsed
// by the format's grammar with nothing tolerated beyond it.
#pragma once

#include "Stanza.h"
#include "cipher/age/KeyBytes.h"
#include "cipher/core/Failure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CryptMod::age {

// The whole header, MAC line included, for the stanzas and the file key.
std::string WriteHeader(const std::vector<Stanza>& stanzas, const FileKey& fileKey);

struct ParsedHeader {
    std::vector<Stanza> stanzas;
    std::array<std::uint8_t, 32> mac{};
};

// Collects the header's bytes as they arrive and parses it once its MAC line is whole.
class HeaderReader {
public:
    // Takes bytes up to the end of the header; `used` tells how many. A failure as
    // soon as the bytes cannot begin a v1 header; AgeHeaderTooLarge beyond MaxHeaderSize.
    Fault Feed(const unsigned char* data, std::size_t size, std::size_t& used);
    bool Complete() const { return complete_; }
    // Once complete: the stanzas and MAC, or why the header is not acceptable.
    Fault Parse(ParsedHeader& header) const;
    // Once parsed: whether the header matches its MAC under the file key.
    bool MacMatches(const ParsedHeader& header, const FileKey& fileKey) const;

private:
    Fault CheckLine(std::size_t start, std::size_t end);

    std::string text_;
    std::size_t lineStart_ = 0;
    std::size_t macLine_ = 0; // where the "---" line starts
    bool complete_ = false;
};

} // namespace CryptMod::age

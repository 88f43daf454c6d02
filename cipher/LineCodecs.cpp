#include "LineCodecs.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CryptMod {
namespace {

bool IsLineEnd(unsigned char c) {
    return c == '\r' || c == '\n';
}

} // namespace

Outcome LineEncoder::Feed(const unsigned char* data, std::size_t size, char*& out) {
    // Locals, not members: the stores through o could otherwise alias them and force
    // a reload of each for every byte.
    const KeyTables* const* const keys = tables_.positions();
    const std::size_t count = tables_.size();
    std::size_t position = position_;
    char* o = out;
    for (const unsigned char* const end = data + size; data < end; ++data) {
        const EncodedLine& line = keys[position]->encode[*data];
        // Copying the whole padded entry is cheaper than copying exactly its length.
        std::memcpy(o, line.bytes.data(), line.bytes.size());
        o += line.length;
        position = position + 1 == count ? 0 : position + 1;
    }
    position_ = position;
    out = o;
    return std::nullopt;
}

bool LineDecoder::Emit(unsigned index, char*& out) {
    const std::int16_t byte = tables_.at(position_).decode[index];
    if (byte < 0) {
        return false;
    }
    *out++ = static_cast<char>(byte);
    if (++position_ == tables_.size()) {
        position_ = 0;
    }
    return true;
}

#if defined(__SSE2__)
namespace {

// One bit per byte of a 64-byte window, byte 0 in bit 0.
struct WindowMasks {
    std::uint64_t lineFeeds;
    std::uint64_t carriageReturns;
    std::uint64_t digits;  // "0" or "1"
    std::uint64_t lowBits; // the lowest bit of each byte: the digit's value
};

WindowMasks ReadWindow(const unsigned char* text) {
    WindowMasks masks{};
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i notLowest = _mm_set1_epi8(static_cast<char>(0xFE));
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
        const auto shift = static_cast<unsigned>(16 * part);
        const auto bitsOf = [](__m128i v) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
        };
        masks.lineFeeds |= bitsOf(_mm_cmpeq_epi8(bytes, lf)) << shift;
        masks.carriageReturns |= bitsOf(_mm_cmpeq_epi8(bytes, cr)) << shift;
        masks.digits |= bitsOf(_mm_cmpeq_epi8(_mm_and_si128(bytes, notLowest), zero)) << shift;
        masks.lowBits |= bitsOf(_mm_slli_epi16(bytes, 7)) << shift;
    }
    return masks;
}

} // namespace
#endif

// The common case at full speed: CR LF lines of 7 to 9 digits that decode, found 64
// bytes at a time with bit masks, so no line waits on the previous one's length.
// Stops before the first line that is anything else and returns where it stopped;
// Step() then takes that line one character at a time and reaches the same result or
// failure.
const unsigned char* LineDecoder::WholeLines(const unsigned char* text, const unsigned char* end,
                                             char*& out) {
#if defined(__SSE2__)
    // Locals, not members, for the same reason as in the encoder.
    const KeyTables* const* const keys = tables_.positions();
    char* o = out;
    std::size_t position = position_;
    const std::size_t count = tables_.size();
    std::uint64_t lines = 0;
    bool regular = true;
    while (regular && end - text >= 64) {
        const WindowMasks masks = ReadWindow(text);
        if (masks.lineFeeds == 0) {
            break;
        }
        const int last = 63 - std::countl_zero(masks.lineFeeds);
        const std::uint64_t region = last == 63 ? ~0ULL : (2ULL << last) - 1;
        const std::uint64_t known = masks.digits | masks.carriageReturns | masks.lineFeeds;
        // Only digits, and every line end a CR directly followed by LF.
        if ((known & region) != region ||
            ((masks.carriageReturns & region) << 1) != (masks.lineFeeds & region)) {
            break;
        }
        unsigned start = 0;
        for (std::uint64_t ends = masks.lineFeeds & region; ends != 0; ends &= ends - 1) {
            const auto lineFeed = static_cast<unsigned>(std::countr_zero(ends));
            const unsigned length = lineFeed - 1 - start;
            if (length - 7 > 2) {
                regular = false;
                break;
            }
            const auto digits =
                static_cast<unsigned>((masks.lowBits >> start) & ((1U << length) - 1));
            const std::int16_t byte = keys[position]->decode[(1U << length) | digits];
            if (byte < 0) {
                regular = false;
                break;
            }
            *o++ = static_cast<char>(byte);
            if (++position == count) {
                position = 0;
            }
            ++lines;
            start = lineFeed + 1;
        }
        text += start;
    }
    out = o;
    position_ = position;
    line_ += lines;
#else
    (void)end;
    (void)out;
#endif
    return text;
}

Outcome LineDecoder::Step(unsigned c, char*& out) {
    const unsigned digit = c - '0';
    if (digit <= 1) {
        // More than nine digits cannot be a digit line: a huge line fails at once.
        if (length_ == 9) {
            return Failure{Cause::NotDigitLine, {}, 0, line_};
        }
        digits_ |= digit << length_++;
        afterCr_ = false;
        return std::nullopt;
    }
    if (!IsLineEnd(static_cast<unsigned char>(c))) {
        return Failure{Cause::NotDigitLine, {}, 0, line_};
    }
    if (c == '\n' && afterCr_) {
        afterCr_ = false;
        return std::nullopt;
    }
    if (length_ != 0) {
        if (length_ < 7) {
            return Failure{Cause::NotDigitLine, {}, 0, line_};
        }
        if (!Emit((1U << length_) | digits_, out)) {
            return Failure{Cause::WrongPassword, {}, 0, line_};
        }
        length_ = 0;
        digits_ = 0;
    }
    ++line_;
    afterCr_ = c == '\r';
    return std::nullopt;
}

Outcome LineDecoder::Feed(const unsigned char* text, std::size_t size, char*& out) {
    const unsigned char* const end = text + size;
    while (text < end) {
        if (length_ == 0 && !afterCr_) {
            text = WholeLines(text, end, out);
            if (text == end) {
                break;
            }
        }
        if (auto failure = Step(*text, out)) {
            return failure;
        }
        ++text;
    }
    return std::nullopt;
}

Outcome LineDecoder::Finish(const std::filesystem::path& path, char*& out) {
    if (length_ == 0) {
        return std::nullopt;
    }
    if (length_ < 7 || !Emit((1U << length_) | digits_, out)) {
        return Failure{Cause::TruncatedLine, path, 0, line_};
    }
    length_ = 0;
    digits_ = 0;
    return std::nullopt;
}

} // namespace CryptMod

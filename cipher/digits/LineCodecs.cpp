#include "cipher/digits/LineCodecs.h"

#include "cipher/digits/DigitLines.h"
#include "cipher/run/FormatCodec.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CryptMod {

using digits::IsLineEnd;
using digits::LongestLine;
using digits::ShortestLine;

static_assert(FormatCodec<LineEncoder> && FormatCodec<LineDecoder>);

Fault LineEncoder::Feed(const unsigned char* data, std::size_t size, char*& out) {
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

namespace {

// One bit per byte of a 64-byte window, byte 0 in bit 0.
struct WindowMasks {
    std::uint64_t lineFeeds;
    std::uint64_t carriageReturns;
    std::uint64_t digits;  // "0" or "1"
    std::uint64_t lowBits; // the lowest bit of each byte: the digit's value
};

// Forced inline: with two scans calling it (decoding, and finding lines ahead) the
// compiler would otherwise call it, and its masks would leave registers every window.
#if defined(__SSE2__)
[[gnu::always_inline]] inline WindowMasks ReadWindow(const unsigned char* text) {
    const auto load = [text](int offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
    };
    const __m128i a = load(0), b = load(16), c = load(32), d = load(48);
    // One bit per byte of the window for which test() holds.
    const auto mask = [&](auto test) {
        const auto bits = [](__m128i v) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
        };
        return bits(test(a)) | bits(test(b)) << 16 | bits(test(c)) << 32 | bits(test(d)) << 48;
    };
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i notLowest = _mm_set1_epi8(static_cast<char>(0xFE));
    return WindowMasks{
        mask([&](__m128i v) { return _mm_cmpeq_epi8(v, lf); }),
        mask([&](__m128i v) { return _mm_cmpeq_epi8(v, cr); }),
        mask([&](__m128i v) { return _mm_cmpeq_epi8(_mm_and_si128(v, notLowest), zero); }),
        mask([](__m128i v) { return _mm_slli_epi16(v, 7); }),
    };
}
#else
[[gnu::always_inline]] inline WindowMasks ReadWindow(const unsigned char* text) {
    WindowMasks masks{};
    for (unsigned i = 0; i < 64; ++i) {
        const std::uint64_t bit = 1ULL << i;
        masks.lineFeeds |= text[i] == '\n' ? bit : 0;
        masks.carriageReturns |= text[i] == '\r' ? bit : 0;
        masks.digits |= (text[i] & 0xFE) == '0' ? bit : 0;
        masks.lowBits |= (text[i] & 1) != 0 ? bit : 0;
    }
    return masks;
}
#endif

// The bits below bit n (n < 64).
std::uint64_t Below(unsigned n) {
    return (1ULL << n) - 1;
}

// Where a scan of whole lines stands between windows.
struct LineScan {
    std::uint64_t afterCr = 0; // 1 when the byte before the next window is a CR
    std::uint64_t emptyLines = 0;
};

// The common case at full speed: lines of 7 to 9 digits ended by CR LF, LF or a lone CR,
// empty lines among them, found 64 bytes at a time with bit masks so that no line waits
// on the previous one's length. Each window is taken up to its last line end, so the
// next one starts at a line boundary. take(index) is called for each line in turn with
// the line's table index, (1 << length) | digits, and may refuse it. Returns where the
// scan stopped: before a line that take() refused or that is anything else, or where
// fewer than 64 bytes are left; the caller then goes on one character at a time.
// windowDone(next, emptyLines) is called after each window, with where the next starts.
template <typename Take, typename WindowDone>
const unsigned char* ScanLines(const unsigned char* text, const unsigned char* end, LineScan& scan,
                               Take&& take, WindowDone&& windowDone) {
    std::uint64_t afterCr = scan.afterCr;
    std::uint64_t emptyLines = scan.emptyLines;
    while (end - text >= 64) {
        const WindowMasks masks = ReadWindow(text);
        const std::uint64_t ends = masks.lineFeeds | masks.carriageReturns;
        // Only digits and line ends take part: the window is cut before anything else.
        const std::uint64_t others = ~(ends | masks.digits);
        const std::uint64_t clean =
            others == 0 ? ~0ULL : Below(static_cast<unsigned>(std::countr_zero(others)));
        if ((ends & clean) == 0) {
            break;
        }
        const auto last = static_cast<unsigned>(63 - std::countl_zero(ends & clean));
        const std::uint64_t region = last == 63 ? ~0ULL : Below(last + 1);
        // A line ends at each CR, and at each LF that does not complete a CR LF.
        const std::uint64_t lineEnds =
            masks.carriageReturns | (masks.lineFeeds & ~((masks.carriageReturns << 1) | afterCr));
        // A line end that follows no digit ends an empty line.
        const std::uint64_t emptyEnds = lineEnds & ~(masks.digits << 1) & region;
        // A line's table index, (1 << length) | digits, is the line's digit values with
        // its line end's bit above them: from `marked`, up to the line's first line end.
        const std::uint64_t marked = (masks.lowBits & masks.digits) | ends;
        // The window starts at a line boundary, so a digit in bit 0 starts a line. Every
        // line of the region has a line end in it.
        for (std::uint64_t starts = masks.digits & ~(masks.digits << 1) & region; starts != 0;
             starts &= starts - 1) {
            const auto start = static_cast<unsigned>(std::countr_zero(starts));
            const std::uint64_t after = ends >> start;
            // Through the lowest bit of `after`: the line's digits and its end.
            const std::uint64_t index = (marked >> start) & (after ^ (after - 1));
            // Seven to nine digits: 128 to 1023.
            if (index - 128 > 895 || !take(static_cast<unsigned>(index))) {
                scan.emptyLines =
                    emptyLines + static_cast<unsigned>(std::popcount(emptyEnds & Below(start)));
                scan.afterCr = 0;
                return text + start;
            }
        }
        if (emptyEnds != 0) {
            emptyLines += static_cast<unsigned>(std::popcount(emptyEnds));
        }
        afterCr = (masks.carriageReturns >> last) & 1;
        text += last + 1;
        windowDone(text, emptyLines);
    }
    scan.afterCr = afterCr;
    scan.emptyLines = emptyLines;
    return text;
}

} // namespace

const unsigned char* LineDecoder::WholeLines(const unsigned char* text, const unsigned char* end,
                                             char*& out) {
    if (WideLineScanAvailable()) {
        text = WideLines(text, end, out);
    }
    // Locals, not members, for the same reason as in the encoder.
    const KeyTables* const* const keys = tables_.positions();
    const std::size_t count = tables_.size();
    std::size_t position = position_;
    char* o = out;
    LineScan scan;
    scan.afterCr = afterCr_ ? 1 : 0;
    text = ScanLines(
        text, end, scan,
        [&](unsigned index) {
            const std::int16_t byte = keys[position]->decode[index];
            if (byte < 0) {
                return false;
            }
            *o++ = static_cast<char>(byte);
            if (++position == count) {
                position = 0;
            }
            return true;
        },
        [](const unsigned char*, std::uint64_t) {});
    // Every line scanned ended in a byte, except the empty ones.
    line_ += static_cast<std::uint64_t>(o - out) + scan.emptyLines;
    afterCr_ = scan.afterCr != 0;
    position_ = position;
    out = o;
    return text;
}

const unsigned char* LineDecoder::WideLines(const unsigned char* text, const unsigned char* end,
                                            char*& out) {
    for (;;) {
        LineScanState state{text, afterCr_, 0, 0};
        ScanWideLines(state, end, WideWindows, wideIndices_.data());
        // Where the wide scan stops, or a line does not decode, the portable scan goes on.
        if (state.at == text || !DecodeIndices(wideIndices_.data(), state.indices, out)) {
            return text;
        }
        line_ += state.indices + state.emptyLines;
        afterCr_ = state.afterCr;
        text = state.at;
    }
}

Fault LineDecoder::Step(unsigned c, char*& out) {
    const unsigned digit = c - '0';
    if (digit <= 1) {
        // More than nine digits cannot be a digit line: a huge line fails at once.
        if (length_ == LongestLine) {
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
        if (length_ < ShortestLine) {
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

void ScannedLines::Clear() {
    block_ = nullptr;
    checkpoints_.clear();
}

void ScannedLines::Scan(const unsigned char* block, std::size_t size, std::size_t limit) {
    Clear();
    // This runs on the reader's thread, where nothing may throw. Without memory for the
    // lines, the block is simply decoded line by line.
    try {
        ScanUpTo(block, size, limit);
    } catch (const std::bad_alloc&) {
        Clear();
    }
}

void ScannedLines::ScanUpTo(const unsigned char* block, std::size_t size, std::size_t limit) {
    limit = std::min(size, limit);
    // Lines start after a line end; one of the block's first may have begun in the block
    // before. A first line of more than nine digits is no digit line: leave it.
    const unsigned char* const searched = block + std::min<std::size_t>(limit, 16);
    const unsigned char* const first = std::find_if(block, searched, IsLineEnd);
    if (first == searched || block + limit - first < 64 + 1) {
        return;
    }
    const unsigned char* const start = first + 1;
    // One line has at least seven digits and a line end.
    // The wide scan writes eight at a time.
    const std::size_t most = static_cast<std::size_t>(block + limit - start) / 8 + 1 + 8;
    if (indices_.size() < most) {
        indices_.resize(most);
    }
    std::uint16_t* const indices = indices_.data();
    const auto offset = [block](const unsigned char* at) {
        return static_cast<std::uint32_t>(at - block);
    };
    LineScanState state{start, *first == '\r', 0, 0};
    if (WideLineScanAvailable()) {
        const std::size_t windows = static_cast<std::size_t>(block + limit - start) / 64;
        checkpoints_.resize(windows + 1);
        checkpoints_[0] = {offset(start), 0, 0};
        std::size_t count = 1;
        ScanWideLines(state, block + limit, windows, indices, checkpoints_.data(), &count, block);
        checkpoints_.resize(count);
    } else {
        checkpoints_.push_back({offset(start), 0, 0});
    }
    // The portable scan goes on where the wide one stopped, or does it all.
    std::uint32_t taken = state.indices;
    LineScan scan;
    scan.afterCr = state.afterCr ? 1 : 0;
    scan.emptyLines = state.emptyLines;
    ScanLines(
        state.at, block + limit, scan,
        [&](unsigned index) {
            indices[taken++] = static_cast<std::uint16_t>(index);
            return true;
        },
        [&](const unsigned char* next, std::uint64_t emptyLines) {
            checkpoints_.push_back(
                {offset(next), taken, taken + static_cast<std::uint32_t>(emptyLines)});
        });
    block_ = block;
}

bool LineDecoder::TakeScanned(std::size_t to, char*& out) {
    const auto& checkpoints = scanned_->Checkpoints();
    const ScannedLines::Checkpoint& from = checkpoints[scannedAt_];
    const ScannedLines::Checkpoint& until = checkpoints[to];
    if (!DecodeIndices(scanned_->Indices() + from.indices, until.indices - from.indices, out)) {
        return false;
    }
    line_ += until.lines - from.lines;
    afterCr_ = scanned_->Block()[until.offset - 1] == '\r';
    scannedAt_ = to;
    return true;
}

bool LineDecoder::DecodeIndices(const std::uint16_t* index, std::size_t count, char*& out) {
    if (!tables_.DecodeRun(index, count, position_, out)) {
        return false;
    }
    out += count;
    return true;
}

const unsigned char* LineDecoder::ScannedStop(const unsigned char* text, const unsigned char* end) {
    if (scanned_ == nullptr) {
        return end;
    }
    const auto& checkpoints = scanned_->Checkpoints();
    const unsigned char* const block = scanned_->Block();
    while (scannedAt_ < checkpoints.size() && block + checkpoints[scannedAt_].offset < text) {
        ++scannedAt_;
    }
    if (scannedAt_ == checkpoints.size()) {
        scanned_ = nullptr;
        return end;
    }
    return std::min(end, block + checkpoints[scannedAt_].offset);
}

Fault LineDecoder::Feed(const unsigned char* text, std::size_t size, char*& out) {
    const unsigned char* const end = text + size;
    while (text < end) {
        const unsigned char* stop = ScannedStop(text, end);
        if (stop == text && length_ == 0) {
            // At a checkpoint: take the scanned lines up to the last checkpoint within
            // this feed, if there is one after this.
            const auto& checkpoints = scanned_->Checkpoints();
            const unsigned char* const block = scanned_->Block();
            const auto last = std::upper_bound(checkpoints.begin() + scannedAt_, checkpoints.end(),
                                               static_cast<std::size_t>(end - block),
                                               [](std::size_t at, const auto& checkpoint) {
                                                   return at < checkpoint.offset;
                                               }) -
                              1;
            const auto to = static_cast<std::size_t>(last - checkpoints.begin());
            if (to > scannedAt_ && TakeScanned(to, out)) {
                text = block + checkpoints[to].offset;
                continue;
            }
            // None that ends in this feed, or one that does not decode: line by line.
            scanned_ = to > scannedAt_ ? nullptr : scanned_;
            stop = end;
        }
        if (length_ == 0) {
            text = WholeLines(text, stop, out);
            if (text == stop) {
                continue;
            }
        }
        if (auto failure = Step(*text, out)) {
            return failure;
        }
        ++text;
    }
    return std::nullopt;
}

Fault LineDecoder::Finish(char*& out) {
    if (length_ == 0) {
        return std::nullopt;
    }
    if (length_ < ShortestLine || !Emit((1U << length_) | digits_, out)) {
        return Failure{Cause::TruncatedLine, source_, 0, line_};
    }
    length_ = 0;
    digits_ = 0;
    return std::nullopt;
}

} // namespace CryptMod

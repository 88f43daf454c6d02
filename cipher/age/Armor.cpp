#include "Armor.h"

#include "Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace CryptMod::age {
namespace {

// Full lines a block holds: its text stays in the processor's cache while it is laid
// out in lines or gathered from them.
constexpr std::size_t BlockLines = 1024;
static_assert(BlockLines * ArmorColumns < INT_MAX);

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char* Put(std::string_view text, char* out) {
    for (const char c : text) {
        *out++ = c;
    }
    return out;
}

} // namespace

void ArmorWriter::Line(const unsigned char* bytes, std::size_t size, char*& out) {
    out += EncodePaddedBase64(bytes, size, out);
    *out++ = '\n';
}

void ArmorWriter::Lines(const unsigned char* data, std::size_t lines, char*& out) {
    if (!text_) {
        // The encoder ends its text with a zero.
        text_ = std::make_unique_for_overwrite<char[]>(BlockLines * ArmorColumns + 1);
    }
    while (lines > 0) {
        const std::size_t take = std::min(lines, BlockLines);
        // Encoding cannot fail; it returns the length of the text, always 4/3 of whole
        // groups of three bytes.
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text_.get()), data,
                        static_cast<int>(take * ArmorLineBytes));
        const char* text = text_.get();
        for (std::size_t i = 0; i < take; ++i) {
            std::memcpy(out, text, ArmorColumns);
            out[ArmorColumns] = '\n';
            out += ArmorColumns + 1;
            text += ArmorColumns;
        }
        data += take * ArmorLineBytes;
        lines -= take;
    }
}

void ArmorWriter::Feed(const unsigned char* data, std::size_t size, char*& out) {
    if (!begun_) {
        out = Put(ArmorBeginLine, out);
        *out++ = '\n';
        begun_ = true;
    }
    if (partialSize_ > 0) {
        const std::size_t take = std::min(size, ArmorLineBytes - partialSize_);
        std::copy(data, data + take, partial_.begin() + partialSize_);
        partialSize_ += take;
        data += take;
        size -= take;
        if (partialSize_ < ArmorLineBytes) {
            return;
        }
        Line(partial_.data(), ArmorLineBytes, out);
        partialSize_ = 0;
    }
    const std::size_t lines = size / ArmorLineBytes;
    Lines(data, lines, out);
    data += lines * ArmorLineBytes;
    size -= lines * ArmorLineBytes;
    std::copy(data, data + size, partial_.begin());
    partialSize_ = size;
}

void ArmorWriter::Finish(char*& out) {
    Feed(nullptr, 0, out);
    if (partialSize_ > 0) {
        Line(partial_.data(), partialSize_, out);
        partialSize_ = 0;
    }
    out = Put(ArmorEndLine, out);
    *out++ = '\n';
}

std::size_t ArmorReader::TakeFullLines(const unsigned char* text, std::size_t size,
                                       unsigned char*& out) {
    if (state_ != State::Body || lineSize_ != 0 || afterCr_ || lastDataLine_ ||
        lineNumber_ < lineByLineUntil_ || size <= ArmorColumns) {
        return 0;
    }
    // The first line's end is the one the whole run must have.
    const bool crlf = text[ArmorColumns] == '\r';
    const std::size_t stride = ArmorColumns + (crlf ? 2 : 1);
    const auto endsRight = [crlf](const unsigned char* line) {
        return crlf ? line[ArmorColumns] == '\r' && line[ArmorColumns + 1] == '\n'
                    : line[ArmorColumns] == '\n';
    };
    if (!text_) {
        text_ = std::make_unique_for_overwrite<char[]>(BlockLines * ArmorColumns);
    }
    std::size_t used = 0;
    for (;;) {
        const unsigned char* const first = text + used;
        const std::size_t most = std::min((size - used) / stride, BlockLines);
        std::size_t lines = 0;
        while (lines < most && endsRight(first + lines * stride)) {
            ++lines;
        }
        // A padded line can only be the last one, which goes line by line.
        if (lines > 0 && first[(lines - 1) * stride + ArmorColumns - 1] == '=') {
            --lines;
        }
        if (lines == 0) {
            return used;
        }
        char* gathered = text_.get();
        for (std::size_t i = 0; i < lines; ++i) {
            std::memcpy(gathered + i * ArmorColumns, first + i * stride, ArmorColumns);
        }
        // The decoder skips whitespace at either end (giving fewer bytes) and refuses
        // any other character outside the alphabet but one: "=", which it reads as "A"
        // wherever it is, so it is looked for first.
        const std::size_t length = lines * ArmorColumns;
        const bool padding = std::memchr(gathered, '=', length) != nullptr;
        const int decoded = padding
                                ? -1
                                : EVP_DecodeBlock(out, reinterpret_cast<unsigned char*>(gathered),
                                                  static_cast<int>(length));
        if (decoded != static_cast<int>(lines * ArmorLineBytes)) {
            lineByLineUntil_ = lineNumber_ + lines;
            return used;
        }
        out += lines * ArmorLineBytes;
        anyData_ = true;
        lineNumber_ += lines;
        used += lines * stride;
        if (lines < BlockLines) {
            return used;
        }
    }
}

Fault ArmorReader::Feed(const unsigned char* text, std::size_t size, unsigned char*& out) {
    std::size_t i = 0;
    while (i < size) {
        // Runs of full lines go as whole blocks; anything else, or a block the quick way
        // does not accept, goes character by character.
        i += TakeFullLines(text + i, size - i, out);
        if (i < size) {
            if (auto failure = Take(static_cast<char>(text[i]), out)) {
                return failure;
            }
            ++i;
        }
    }
    return std::nullopt;
}

Fault ArmorReader::Take(char c, unsigned char*& out) {
    if (state_ == State::AfterEnd) {
        return IsSpace(c) ? Fault() : Fail();
    }
    if (c == '\n') {
        afterCr_ = false;
        auto failure = EndOfLine(out);
        ++lineNumber_;
        return failure;
    }
    // Whitespace before the block, a lone CR included, on lines of its own; the begin
    // line itself is collected.
    if (state_ == State::BeforeBegin && lineSize_ == 0 && IsSpace(c)) {
        afterCr_ = false;
        return std::nullopt;
    }
    if (afterCr_) { // a CR not followed by LF
        return Fail();
    }
    if (c == '\r') {
        afterCr_ = true;
        return std::nullopt;
    }
    if (lineSize_ == line_.size()) {
        return Fail();
    }
    line_[lineSize_++] = c;
    return std::nullopt;
}

Fault ArmorReader::EndOfLine(unsigned char*& out) {
    const std::string_view line(line_.data(), lineSize_);
    lineSize_ = 0;
    switch (state_) {
    case State::BeforeBegin:
        if (line.empty()) {
            return std::nullopt;
        }
        if (line != ArmorBeginLine) {
            return Fail();
        }
        state_ = State::Body;
        return std::nullopt;
    case State::AfterEnd:
    case State::Body:
        break;
    }
    if (line == ArmorEndLine) {
        if (!anyData_) {
            return Fail();
        }
        state_ = State::AfterEnd;
        return std::nullopt;
    }
    if (lastDataLine_ || line.empty() || line.size() > ArmorColumns) {
        return Fail();
    }
    const std::ptrdiff_t decoded = DecodePaddedBase64(line, out, ArmorLineBytes);
    if (decoded <= 0) {
        return Fail();
    }
    out += decoded;
    anyData_ = true;
    lastDataLine_ = line.size() < ArmorColumns || line.back() == '=';
    return std::nullopt;
}

Fault ArmorReader::Finish(unsigned char*& out) {
    // The end line may close the file without a line end.
    if (state_ == State::Body && std::string_view(line_.data(), lineSize_) == ArmorEndLine) {
        afterCr_ = false;
        if (auto failure = EndOfLine(out)) {
            return failure;
        }
    }
    if (state_ != State::AfterEnd) {
        return Failure{Cause::AgeArmorCut, {}};
    }
    return std::nullopt;
}

} // namespace CryptMod::age

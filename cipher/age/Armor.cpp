#include "Armor.h"

#include "Base64.h"

namespace CryptMod::age {
namespace {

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
    for (; size >= ArmorLineBytes; data += ArmorLineBytes, size -= ArmorLineBytes) {
        Line(data, ArmorLineBytes, out);
    }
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

Outcome ArmorReader::Feed(const unsigned char* text, std::size_t size, unsigned char*& out) {
    std::size_t i = 0;
    while (i < size) {
        // Whole full lines ending in LF are decoded where they lie; anything else, or a
        // line the quick way does not accept, goes character by character.
        while (state_ == State::Body && lineSize_ == 0 && !afterCr_ && !lastDataLine_ &&
               size - i > ArmorColumns && text[i + ArmorColumns] == '\n') {
            const std::string_view line(reinterpret_cast<const char*>(text + i), ArmorColumns);
            if (DecodePaddedBase64(line, out, ArmorLineBytes) !=
                static_cast<std::ptrdiff_t>(ArmorLineBytes)) {
                break;
            }
            out += ArmorLineBytes;
            anyData_ = true;
            i += ArmorColumns + 1;
            ++lineNumber_;
        }
        if (i < size) {
            if (auto failure = Take(static_cast<char>(text[i]), out)) {
                return failure;
            }
            ++i;
        }
    }
    return std::nullopt;
}

Outcome ArmorReader::Take(char c, unsigned char*& out) {
    if (state_ == State::AfterEnd) {
        return IsSpace(c) ? Outcome() : Fail();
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

Outcome ArmorReader::EndOfLine(unsigned char*& out) {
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

Outcome ArmorReader::Finish(unsigned char*& out) {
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

/*
 * Writes and reads the age text header. WriteHeader emits the version line, each stanza's argument
 * line and base64 body cut into 64-column lines, then MACs everything up to and including "---"
 * under a key derived with HKDF from the file key. HeaderReader::Feed gathers bytes line by line,
 * checks the version line as its bytes arrive and stops after the first line beginning with "---".
 * Parse then walks the stored lines by the grammar, and MacMatches recomputes the MAC over the
 * same span; the calls go Feed until Complete, then Parse, then MacMatches.
 */
#include "Header.h"

#include "AgeFormat.h"
#include "Base64.h"
#include "Hkdf.h"

#include <cstring>
#include <string_view>

namespace CryptMod::age {
namespace {

constexpr std::string_view StanzaMark = "-> ";
constexpr std::string_view MacMark = "---";
constexpr std::size_t BodyColumns = 64;
// Unpadded base64 of the 32-byte MAC: (32 * 4 + 2) / 3 = 43.
constexpr std::size_t MacChars = 43;

Failure Fail(Cause cause) {
    return Failure{cause, {}};
}

bool IsVisible(char c) {
    return c >= 0x21 && c <= 0x7e;
}

// An empty text is refused, so two spaces in a row or a trailing space fail an argument.
bool AllVisible(std::string_view text) {
    for (const char c : text) {
        if (!IsVisible(c)) {
            return false;
        }
    }
    return !text.empty();
}

// Walks the header's lines (each ended by LF, which is not part of the line).
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool AtEnd() const { return position_ >= text_.size(); }
    // Every line read must end with LF; the parser reaches only lines before the MAC line, which
    // Feed saw ended.
    std::string_view Next() {
        const std::size_t end = text_.find('\n', position_);
        const std::string_view line = text_.substr(position_, end - position_);
        position_ = end + 1;
        return line;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

Fault ParseArguments(std::string_view line, std::vector<std::string>& args) {
    // The caller checked the "-> " mark; a line with nothing after it gives an empty argument and
    // is refused.
    std::string_view rest = line.substr(StanzaMark.size());
    for (;;) {
        const std::size_t space = rest.find(' ');
        const std::string_view argument = rest.substr(0, space);
        if (!AllVisible(argument)) {
            return Fail(Cause::AgeHeader);
        }
        args.emplace_back(argument);
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(space + 1);
    }
}

// Body lines follow the argument line: full lines of 64 characters, then one shorter
// line, perhaps empty, that ends the stanza.
Fault ParseBody(Lines& lines, std::vector<std::uint8_t>& body) {
    std::string text;
    for (;;) {
        if (lines.AtEnd()) {
            return Fail(Cause::AgeHeader);
        }
        const std::string_view line = lines.Next();
        // A full line of 64 continues the body, a shorter one ends it, a longer one is refused.
        if (line.size() > BodyColumns) {
            return Fail(Cause::AgeHeader);
        }
        for (const char c : line) {
            if (!IsBase64Char(c)) {
                // Padding is reported as a base64 fault, any other character as a grammar fault.
                return Fail(c == '=' ? Cause::AgeHeaderBase64 : Cause::AgeHeader);
            }
        }
        text += line;
        if (line.size() < BodyColumns) {
            break;
        }
    }
    // The joined text is decoded once, so a non-canonical last group is refused here.
    if (!DecodeBase64(text, body)) {
        return Fail(Cause::AgeHeaderBase64);
    }
    return std::nullopt;
}

Fault ParseMac(std::string_view line, std::array<std::uint8_t, 32>& mac) {
    // The min keeps substr in range for lines shorter than "--- ", such as "---" alone.
    const std::string_view encoded = line.substr(std::min(line.size(), MacMark.size() + 1));
    if (!line.starts_with("--- ") || encoded.size() != MacChars) {
        return Fail(Cause::AgeHeader);
    }
    for (const char c : encoded) {
        if (!IsBase64Char(c)) {
            return Fail(c == '=' ? Cause::AgeHeaderBase64 : Cause::AgeHeader);
        }
    }
    if (!DecodeBase64Exact(encoded, mac.data(), mac.size())) {
        return Fail(Cause::AgeHeaderBase64);
    }
    return std::nullopt;
}

void ComputeMac(std::string_view covered, const FileKey& fileKey, unsigned char* mac) {
    // The MAC key is HKDF of the file key with an empty salt and info "header".
    const Key32 macKey = Hkdf({fileKey.data(), fileKey.size()}, {}, "header");
    HmacSha256({macKey.data(), macKey.size()}, AsBytes(covered), mac);
}

} // namespace

std::string WriteHeader(const std::vector<Stanza>& stanzas, const FileKey& fileKey) {
    std::string text(VersionLine);
    text += '\n';
    for (const Stanza& stanza : stanzas) {
        // Arguments each follow a single space, so stanza args {"a", "b"} give "-> a b".
        text += "->";
        for (const std::string& argument : stanza.args) {
            text += ' ';
            text += argument;
        }
        text += '\n';
        const std::string body = EncodeBase64(stanza.body.data(), stanza.body.size());
        // The last line is shorter than a full one, so a body of whole lines gets an
        // empty line after them.
        for (std::size_t start = 0;; start += BodyColumns) {
            const std::string_view line = std::string_view(body).substr(start, BodyColumns);
            text += line;
            text += '\n';
            if (line.size() < BodyColumns) {
                break;
            }
        }
    }
    text += MacMark;
    std::array<unsigned char, 32> mac{};
    // The MAC covers the text through "---", without the space and MAC that follow; MacMatches
    // uses the same span.
    ComputeMac(text, fileKey, mac.data());
    text += ' ';
    text += EncodeBase64(mac.data(), mac.size());
    text += '\n';
    return text;
}

Fault HeaderReader::Feed(const unsigned char* data, std::size_t size, std::size_t& used) {
    used = 0;
    // Once the MAC line is whole, later bytes are left unused for the caller.
    while (used < size && !complete_) {
        const auto* start = data + used;
        const auto* lineEnd =
            static_cast<const unsigned char*>(std::memchr(start, '\n', size - used));
        // Up to and including the LF, or the rest when none came; a partial line waits in text_
        // for the next Feed.
        const std::size_t take =
            lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - start) + 1 : size - used;
        // Checked before appending, so text_ never grows past MaxHeaderSize.
        if (text_.size() + take > MaxHeaderSize) {
            return Fail(Cause::AgeHeaderTooLarge);
        }
        text_.append(reinterpret_cast<const char*>(start), take);
        used += take;
        // Bytes that cannot begin a version line are refused at once.
        if (lineStart_ == 0) {
            // Only as much of the prefix as has arrived is compared; after three bytes, its first
            // three.
            const std::size_t known = std::min(text_.size(), VersionPrefix.size());
            if (std::string_view(text_).substr(0, known) != VersionPrefix.substr(0, known)) {
                return Fail(Cause::AgeHeader);
            }
        }
        if (lineEnd != nullptr) {
            // The LF's index is the end, so the line excludes it.
            if (auto failure = CheckLine(lineStart_, text_.size() - 1)) {
                return failure;
            }
            lineStart_ = text_.size();
        }
    }
    return std::nullopt;
}

Fault HeaderReader::CheckLine(std::size_t start, std::size_t end) {
    const std::string_view line = std::string_view(text_).substr(start, end - start);
    if (start == 0) {
        if (line == VersionLine) {
            return std::nullopt;
        }
        // Feed already matched the prefix, so a longer visible line is taken as another version.
        return Fail(line.size() > VersionPrefix.size() && AllVisible(line) ? Cause::AgeVersion
                                                                           : Cause::AgeHeader);
    }
    // Base64 body lines never hold '-', so any line beginning "---" ends the header and Parse
    // judges its form.
    if (line.starts_with(MacMark)) {
        macLine_ = start;
        complete_ = true;
    }
    return std::nullopt;
}

Fault HeaderReader::Parse(ParsedHeader& header) const {
    Lines lines(text_);
    lines.Next(); // the version line, checked as it arrived
    for (;;) {
        const std::string_view line = lines.Next();
        if (line.starts_with(MacMark)) {
            // A header needs at least one stanza.
            if (header.stanzas.empty()) {
                return Fail(Cause::AgeHeader);
            }
            return ParseMac(line, header.mac);
        }
        if (!line.starts_with(StanzaMark)) {
            return Fail(Cause::AgeHeader);
        }
        Stanza stanza;
        if (auto failure = ParseArguments(line, stanza.args)) {
            return failure;
        }
        if (auto failure = ParseBody(lines, stanza.body)) {
            return failure;
        }
        header.stanzas.push_back(std::move(stanza));
    }
}

bool HeaderReader::MacMatches(const ParsedHeader& header, const FileKey& fileKey) const {
    std::array<unsigned char, 32> mac{};
    ComputeMac(std::string_view(text_).substr(0, macLine_ + MacMark.size()), fileKey, mac.data());
    // crypto_verify_32 compares in constant time.
    return crypto_verify_32(mac.data(), header.mac.data()) == 0;
}

} // namespace CryptMod::age

/*
 * Turns arbitrary text or a path into one line of valid UTF-8 for messages. ShownText walks the
 * input one UTF-8 sequence at a time, using DecodeOne. Each valid character is either copied as it
 * is or written out as an escape. Any byte that does not start a valid sequence becomes \xNN, and
 * the walk resumes at the next byte. ShownName and the quoting helpers feed paths and text through
 * ShownText.
 */
#include "cipher/text/ShownName.h"

#include <cstdint>
#include <cstdio>

namespace CryptMod {
namespace {

// Writes one byte as \xNN in upper-case hex. Four characters plus the terminating NUL fill the
// buffer exactly.
void AppendByte(std::string& out, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

// The length of the valid UTF-8 sequence at `text`'s start and the code point it
// encodes; 0 when it is not one (overlong, a surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeOne(std::string_view text, char32_t& point) {
    // The lead byte's high bits give the sequence length and the smallest code point that length
    // may encode. That minimum is what rejects overlong forms later.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, least = 0x80, point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, least = 0x800, point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (next & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below the 0x80 a two-byte form needs, so the
    // sequence is rejected.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Bidirectional embeddings, overrides and isolates, the LRM, RLM and ALM marks, the line and
// paragraph separators, and the byte order mark.
bool Reorders(char32_t point) {
    return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) ||
           point == 0x200E || point == 0x200F || point == 0x061C || point == 0x2028 ||
           point == 0x2029 || point == 0xFEFF;
}

} // namespace

std::string ShownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t point = 0;
        const std::size_t length = DecodeOne(text, point);
        // Only the first byte is escaped. For C0 80, the 0x80 then fails on its own as a lead
        // byte, giving \xC0\x80.
        if (length == 0) {
            AppendByte(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        if (point == '\n') {
            out += "\\n";
        } else if (point == '\t') {
            out += "\\t";
        } else if (point == '\r') {
            out += "\\r";
        } else if (point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F)) {
            for (std::size_t i = 0; i < length; ++i) {
                AppendByte(out, static_cast<unsigned char>(text[i]));
            }
        } else if (Reorders(point)) {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u{%04X}", static_cast<unsigned>(point));
            out += escaped;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

// On Windows the native form is UTF-16, so its UTF-8 conversion is shown. Elsewhere the raw native
// bytes go through ShownText, which escapes any invalid ones.
std::string ShownName(const std::filesystem::path& path) {
#ifdef _WIN32
    const auto utf8 = path.u8string();
    return ShownText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
#else
    return ShownText(path.native());
#endif
}

std::string QuotedName(const std::filesystem::path& path) {
    return "«" + ShownName(path) + "»";
}

std::string QuotedText(std::string_view text) {
    return "«" + ShownText(text) + "»";
}

} // namespace CryptMod

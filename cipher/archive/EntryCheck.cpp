/*
 * Checks archive entry names and symbolic-link targets before unpacking, and shortens names for
 * messages. Both checks use Split, which breaks a path at slashes and drops empty and "." parts,
 * so "a//./b" gives {"a","b"}. The components that CheckEntryName fills are what CheckLinkTarget
 * takes to know how deep the link sits.
 */
#include "cipher/archive/EntryCheck.h"

#include <algorithm>
#include <cstddef>

namespace CryptMod::archive {
namespace {

constexpr std::size_t LongestShown = 200;

// The parts of a path between slashes, empty ones and "." dropped.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Using <= lets the part after the last slash be read; a trailing slash gives an empty part,
    // which is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

} // namespace

std::optional<Cause> CheckEntryName(std::string_view name, std::vector<std::string>& components) {
    components.clear();
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return Cause::ArchiveUnsafeName;
    }
    const std::vector<std::string_view> parts = Split(name);
    // ".." is refused before the length checks, so a name that is both unsafe and too long is
    // reported as unsafe.
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        return Cause::ArchiveUnsafeName;
    }
    if (name.size() > LongestEntryName) {
        return Cause::ArchiveNameTooLong;
    }
    for (const std::string_view part : parts) {
        if (part.size() > LongestComponent) {
            return Cause::ArchiveNamePartTooLong;
        }
        components.emplace_back(part);
    }
    return std::nullopt;
}

std::optional<Cause> CheckLinkTarget(const std::vector<std::string>& components,
                                     std::string_view target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos) {
        return Cause::ArchiveUnsafeLink;
    }
    // The link lives in the folder of its entry: that many levels below the top.
    const std::size_t depth = components.empty() ? 0 : components.size() - 1;
    std::size_t up = 0;
    bool descending = false;
    // At entry a/b/link, the depth is 2: "../../x" passes, "../../../x" fails at its third "..",
    // and "x/../y" fails because it climbs after descending.
    for (const std::string_view part : Split(target)) {
        if (part != "..") {
            descending = true;
        } else if (descending) {
            return Cause::ArchiveLinkClimbsBack;
        } else if (++up > depth) {
            return Cause::ArchiveUnsafeLink;
        }
    }
    return std::nullopt;
}

std::string ShortEntryName(std::string_view name) {
    if (name.size() <= LongestShown) {
        return std::string(name);
    }
    // Cut before a UTF-8 continuation byte never: a character is kept whole or left out.
    std::size_t cut = LongestShown;
    // Backs up over continuation bytes so the cut lands on a lead byte, which is then left out; a
    // two-byte character at 199 and 200 is cut at 199.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(name.substr(0, cut)) + "…";
}

} // namespace CryptMod::archive

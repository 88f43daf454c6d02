#include "cipher/archive/EntryCheck.h"

#include <cstddef>

namespace CryptMod::archive {
namespace {

constexpr std::size_t LongestComponent = 255;
constexpr std::size_t LongestName = 4095;
// Deeper nesting than any real folder has; unpacking holds a handle a level.
constexpr std::size_t DeepestName = 256;
constexpr std::size_t LongestShown = 200;

// The parts of a path between slashes, empty ones and "." dropped.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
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

std::optional<std::vector<std::string>> EntryComponents(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.size() > LongestName ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    for (const std::string_view part : Split(name)) {
        if (part == ".." || part.size() > LongestComponent) {
            return std::nullopt;
        }
        components.emplace_back(part);
    }
    if (components.size() > DeepestName) {
        return std::nullopt;
    }
    return components;
}

bool LinkStaysInside(const std::vector<std::string>& components, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.size() > LongestName ||
        target.find('\0') != std::string_view::npos) {
        return false;
    }
    // The link lives in the folder of its entry: that many levels below the top.
    const std::size_t depth = components.empty() ? 0 : components.size() - 1;
    std::size_t up = 0;
    bool descending = false;
    for (const std::string_view part : Split(target)) {
        if (part.size() > LongestComponent) {
            return false;
        }
        if (part == "..") {
            if (descending || ++up > depth) {
                return false;
            }
        } else {
            descending = true;
        }
    }
    return true;
}

std::string ShownName(std::string_view name) {
    std::string shown;
    for (const char c : name.substr(0, LongestShown)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (name.size() > LongestShown) {
        shown += "…";
    }
    return shown;
}

} // namespace CryptMod::archive

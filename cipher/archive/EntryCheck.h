// The checks every archive entry passes before anything of it is written: its name and,
// for a link, where the link leads. Names are taken as stored, byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::archive {

// The components of an entry's name below the folder it is unpacked into ("." and empty
// components dropped); nullopt for a name that is empty, absolute, holds "..", or is
// longer than the system takes (a component over 255 bytes, the whole over 4095,
// more than 256 levels).
// An empty list is the folder itself.
std::optional<std::vector<std::string>> EntryComponents(std::string_view name);

// Whether a symbolic link at the entry `components` may hold `target`: a relative path
// that climbs with leading ".." components only, never above the folder, and then only
// descends. A link that leads up after going down could pass through another link and
// leave the folder, so it is refused even where it would stay inside.
bool LinkStaysInside(const std::vector<std::string>& components, std::string_view target);

// The name as it may be shown in a message: control characters as "?", shortened.
std::string ShownName(std::string_view name);

} // namespace CryptMod::archive

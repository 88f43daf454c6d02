// The checks every archive entry passes before anything of it is written: its name and,
// for a link, where the link leads. Names are taken as stored, byte for byte. Packing
// checks each name it stores the same way, so that what is packed can be unpacked.
#pragma once

#include "cipher/core/Failure.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod::archive {

// The longest name the system takes for a path (PATH_MAX less its NUL), and for one of
// its components (NAME_MAX). Unpacking goes level by level, each folder opened from the
// one above, so a folder's depth is no limit of its own: a name within these limits
// unpacks however deep it goes, as with tar.
inline constexpr std::size_t LongestEntryName = 4095;
inline constexpr std::size_t LongestComponent = 255;

// The components of an entry's name below the folder it is unpacked into ("." and empty
// components dropped), in `components`; an empty list is the folder itself. Else why the
// name cannot be unpacked: ArchiveUnsafeName for a name that is empty, absolute or holds
// NUL or "..", ArchiveNameTooLong for one over LongestEntryName bytes,
// ArchiveNamePartTooLong for a component over LongestComponent.
std::optional<Cause> CheckEntryName(std::string_view name, std::vector<std::string>& components);

// Whether a symbolic link at the entry `components` may hold `target`: a relative path
// that climbs with leading ".." components only, never above the folder, and then only
// descends. Else why not: ArchiveUnsafeLink for one that is absolute or climbs above the
// folder, ArchiveLinkClimbsBack for one that climbs after it went down: it could pass
// through another link and leave the folder, so it is refused even where it would stay
// inside.
std::optional<Cause> CheckLinkTarget(const std::vector<std::string>& components,
                                     std::string_view target);

// The name as a failure keeps it for its message: a long one cut to its beginning, at a
// character's edge. Its control characters stay: the message shows them visibly.
std::string ShortEntryName(std::string_view name);

} // namespace CryptMod::archive

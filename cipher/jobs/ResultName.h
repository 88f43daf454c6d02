// The name a result gets beside its source, the same in the wizard and on the command
// line.
#pragma once

#include "cipher/core/Formats.h"

#include <filesystem>
#include <string_view>

namespace CryptMod {

// Encrypting: the source with ".txt" (digit lines) or ".age" appended; a folder with
// ".tar.age", whatever the format, named after the folder it is: its trailing separators
// dropped, and ".", ".." or a name ending in them made the folder's real path (so that
// "." is packed beside itself as "/path/to/NAME.tar.age", never as a hidden "..tar.age"
// within); the root is RootFolderName in itself.
std::filesystem::path EncryptedName(const std::filesystem::path& source, FileFormat format,
                                    bool folder = false);

// The name a root folder, which has none, is packed under.
inline constexpr std::string_view RootFolderName = "root";

// What a folder packed into one age file ends in.
inline constexpr std::string_view PackedFolderSuffix = ".tar.age";

// Whether a file's name says it holds a packed folder: "NAME.tar.age", any letter case.
bool NamesPackedFolder(const std::filesystem::path& source);

// The name of the result of `source` in `folder`, as a job with `into` names it: the
// source's own file name made EncryptedName or DecryptedName.
std::filesystem::path ResultInto(const std::filesystem::path& folder,
                                 const std::filesystem::path& source, Operation operation,
                                 FileFormat format, bool sourceIsFolder);

// Unpacking always goes into a folder that is not there yet, beside the archive where
// none is named: the name below where nothing has it, else the first of "NAME (2)",
// "NAME (3)"... that names nothing yet (FreeName).

// The new folder a decrypted tar archive is unpacked into beside it: named as it
// without ".tar", else with ".unpacked".
std::filesystem::path UnpackFolderBeside(const std::filesystem::path& archive);

// The new folder an encrypted archive (a packed folder) is unpacked into beside it:
// named as UnpackedName says.
std::filesystem::path NewUnpackFolder(const std::filesystem::path& source);

// The first of path, "path (2)", "path (3)"... that names nothing yet.
std::filesystem::path FreeName(const std::filesystem::path& path);

// Decrypting: the source without its ".txt" or ".age" (in any letter case), or with
// ".decrypted" appended when it has neither or nothing would be left of its name.
std::filesystem::path DecryptedName(const std::filesystem::path& source);

// The folder an archive is unpacked into: DecryptedName without a further ".tar" (in
// any letter case) where something is left of the name.
std::filesystem::path UnpackedName(const std::filesystem::path& source);

} // namespace CryptMod

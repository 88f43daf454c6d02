// velmora-cli keygen: a new age identity in a file of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cli {

// Writes a new identity to path, which must not exist yet: the file is created
// exclusively, readable by its owner only, and a symbolic link planted at the path is
// never followed. Returns the identity's public key ("age1..."); on failure nullopt
// with error set to a Russian description and no file left behind.
std::optional<std::string> WriteNewIdentity(const std::filesystem::path& path, std::string& error);

} // namespace cli

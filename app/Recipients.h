// Public keys ("age1...") to encrypt to, from the command line and from recipients
// files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Why text cannot be used as a recipient (in Russian), nullopt when it can. The text
// itself is never repeated: a secret key given by mistake must not be echoed.
std::optional<std::string> RecipientProblem(std::string_view text);

// The recipients of a file: one "age1..." per line; blank lines and lines starting
// with "#" are skipped. A line that is not a recipient refuses the whole file, naming
// the line; so does a file without any recipient. On failure returns nullopt and sets
// error to a Russian description.
std::optional<std::vector<std::string>> ReadRecipientsFile(const std::filesystem::path& path,
                                                           std::string& error);

} // namespace cli

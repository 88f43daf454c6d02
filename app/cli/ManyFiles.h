// velmora-cli with several sources and --into: each source its own run through the
// engine's batch, its result named after it in the folder; a line for each failure and
// a final count.
#pragma once

#include "app/cli/CliArguments.h"
#include "cipher/run/FileCipher.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// What keeps the batch from starting: a folder that is missing or no folder; nullopt
// when it may go ahead.
std::optional<std::string> IntoFolderProblem(const std::filesystem::path& folder);

// Runs the batch and returns the exit status: 0 when every result is in place, 1 when
// any failed, the interrupting signal's status after a stop.
int RunMany(const Arguments& args, std::string_view password,
            const CryptMod::EncryptOptions& encrypt, const CryptMod::DecryptOptions& decrypt,
            std::FILE* messages);

} // namespace cli

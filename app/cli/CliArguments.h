// The command line of velmora-cli.
#pragma once

#include "cipher/jobs/Job.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { Encrypt, Decrypt, Keygen, Help, Version };

struct Arguments {
    Command command = Command::Help;

    // encrypt, decrypt: everything the engine is asked to do, for one file, several files
    // --into a folder, a folder packed or an archive unpacked (--extract) alike. "-" names
    // a standard stream; the password file is job.passwordFile (keygen --protect's too).
    CryptMod::Job job;

    // keygen: the new identity file, and whether it is encrypted with a passphrase.
    std::filesystem::path keyFile;
    bool protect = false;
};

struct ParseResult {
    std::optional<Arguments> arguments;
    std::string error; // set when arguments is empty
};

ParseResult ParseArguments(const std::vector<std::string>& args);

std::string UsageText();

} // namespace cli

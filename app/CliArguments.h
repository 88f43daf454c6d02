// The command line of velmora-cli.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { Encrypt, Decrypt, Help, Version };

struct Arguments {
    Command command = Command::Help;
    std::filesystem::path source;
    std::filesystem::path target;
    bool force = false;
    std::optional<std::filesystem::path> passwordFile;
};

struct ParseResult {
    std::optional<Arguments> arguments;
    std::string error; // set when arguments is empty
};

ParseResult ParseArguments(const std::vector<std::string>& args);

std::string UsageText();

} // namespace cli

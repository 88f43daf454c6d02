// The command line of velmora-cli.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { Encrypt, Decrypt, Keygen, Help, Version };

struct Arguments {
    Command command = Command::Help;
    std::filesystem::path source;
    std::filesystem::path target; // keygen: the new identity file

    // Several sources, each its own result in the folder `into`, named after its source.
    std::vector<std::filesystem::path> sources;
    std::optional<std::filesystem::path> into;
    // Decryption of a tar archive unpacked into this new folder.
    std::optional<std::filesystem::path> extract;
    // Encryption of a folder (the age format): a tar archive of it.
    bool sourceIsFolder = false;
    bool force = false;
    bool protect = false; // keygen: encrypt the new identity file with a passphrase
    std::optional<std::filesystem::path> passwordFile;

    // Encryption in the age format.
    bool age = false;
    bool armor = false;
    std::vector<std::string> recipients; // "age1..." as given
    std::vector<std::filesystem::path> recipientsFiles;
    std::optional<int> workFactor;

    // Decryption with identities instead of a passphrase: age keys, such files protected
    // by a passphrase, SSH private keys. The password file or VELMORA_PASSWORD gives the
    // passphrase of a protected one.
    std::vector<std::filesystem::path> identityFiles;
};

struct ParseResult {
    std::optional<Arguments> arguments;
    std::string error; // set when arguments is empty
};

ParseResult ParseArguments(const std::vector<std::string>& args);

std::string UsageText();

} // namespace cli

// How an age encryption begins, the same for a file and for a packed folder: the
// settings taken from the run's options, and the target opened with the encoder that
// seals into it.
#pragma once

#include "cipher/age/AgeCodecs.h"
#include "cipher/core/Failure.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/SafeOutput.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace CryptMod {

// The age encoder's settings from the run's options (its waits ask progress whether to
// stop), checked against the password before anything is opened.
Fault AgeSettings(const EncryptOptions& options, std::string_view password,
                  ProgressReporter& progress, age::EncryptSettings& settings);

// Opens output (for `target`), refuses binary output to a terminal, and makes the encoder;
// a passphrase's scrypt starts here, beside the payload, once the target is open, so that
// a target that cannot be written fails at once.
Fault OpenAgeOutput(SafeOutput& output, const std::filesystem::path& target,
                    const age::EncryptSettings& settings, std::string_view password,
                    std::unique_ptr<age::AgeEncoder>& codec);

} // namespace CryptMod

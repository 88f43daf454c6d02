/*
 * Builds and checks the age encoder's settings, then opens the target before making the encoder.
 * Each step's failure is returned before the next step starts.
 */
#include "cipher/run/AgeOutput.h"

namespace CryptMod {

Fault AgeSettings(const EncryptOptions& options, std::string_view password,
                  ProgressReporter& progress, age::EncryptSettings& settings) {
    settings = {options.armor, options.recipients, options.workFactor,
                [&progress] { return progress.StopRequested(); }};
    return age::AgeEncoder::Check(settings, password);
}

Fault OpenAgeOutput(SafeOutput& output, const std::filesystem::path& target,
                    const age::EncryptSettings& settings, std::string_view password,
                    std::unique_ptr<age::AgeEncoder>& codec) {
    if (auto failure = output.Open()) {
        return failure;
    }
    // Binary ciphertext would garble a terminal (/dev/tty given as the target) and help
    // nobody.
    if (!settings.armor && output.IsTerminal()) {
        // Checked after opening, since only the opened output can tell whether it is a terminal.
        return Failure{Cause::BinaryToTerminal, target};
    }
    return age::AgeEncoder::Create(settings, password, codec);
}

} // namespace CryptMod

// Windows: targets as std::filesystem sees them. Not built or tested on the machines
// this project is developed on.
#include "cipher/run/TargetPath.h"

#include <system_error>

namespace CryptMod {

int FolderProblem(const std::filesystem::path&) {
    return 0; // making the file says what keeps it
}

TargetLook LookAtTarget(const std::filesystem::path& target, const FileOptions& options,
                        std::optional<int>) {
    if (options.dashIsStandardStream && target == "-") {
        return {TargetKind::StandardOutput, 0};
    }
    std::error_code ec;
    const auto status = std::filesystem::status(target, ec);
    if (std::filesystem::is_directory(status)) {
        return {TargetKind::Directory, 0};
    }
    if (std::filesystem::is_regular_file(status)) {
        return {TargetKind::RegularFile, 0};
    }
    if (std::filesystem::exists(status)) {
        return {TargetKind::Stream, 0};
    }
    return {TargetKind::Missing, 0};
}

int ReplacementProblem(const std::filesystem::path&) {
    return 0; // the move into place says what keeps it
}

} // namespace CryptMod

#include "cipher/run/TargetPath.h"

#include <cerrno>

namespace CryptMod {
namespace {

Failure Fail(Cause cause, const std::filesystem::path& path, int error = 0) {
    return Failure{cause, path, error, 0};
}

} // namespace

std::filesystem::path TargetFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

Fault CheckTarget(const std::filesystem::path& target, const FileOptions& options) {
    return CheckLook(LookAtTarget(target, options), target, options);
}

Fault CheckLook(const TargetLook& look, const std::filesystem::path& target,
                const FileOptions& options) {
    if (look.error != 0) {
        return Fail(Cause::CreateTarget, target, look.error);
    }
    switch (look.kind) {
    case TargetKind::Directory:
        return Fail(Cause::TargetIsDir, target, EISDIR);
    case TargetKind::Unusable:
        return Fail(Cause::TargetNotAFile, target);
    case TargetKind::DanglingLink:
        // Writing through it would make a file where the link points; replacing it would
        // silently drop a link the user may rely on. Like cp, neither is done.
        return Fail(Cause::DanglingTarget, target);
    case TargetKind::RegularFile:
        if (!options.replaceTarget) {
            return Fail(Cause::TargetExists, target, EEXIST);
        }
        if (const int problem = ReplacementProblem(target)) {
            return Fail(Cause::CreateTarget, target, problem);
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace CryptMod

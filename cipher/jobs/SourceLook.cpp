/*
 * Answers questions about a file only once is_regular_file confirms it is a regular file, then
 * defers to format detection and the folder cipher's tar code.
 */
#include "cipher/jobs/SourceLook.h"

#include "cipher/run/FolderCipher.h"
#include "cipher/run/FormatDetection.h"

#include <system_error>

namespace CryptMod {
namespace {

// A named pipe or a device could keep a reader waiting forever.
bool RegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form reports an error as false instead of throwing, so a missing or
    // unreadable path makes both checks answer false.
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

bool LooksEncrypted(const std::filesystem::path& path) {
    return RegularFile(path) && DetectFileFormat(path) != DetectedFormat::Other;
}

bool HoldsTarArchive(const std::filesystem::path& path) {
    return RegularFile(path) && IsTarFile(path);
}

Result UnpackTarArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                        ProgressReporter& progress) {
    return UnpackArchive(archive, folder, progress);
}

} // namespace CryptMod

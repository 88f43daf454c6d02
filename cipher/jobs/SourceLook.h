// What a face may want to know of a file before it builds a job: whether it looks like
// an encrypted file (to choose between encrypting and decrypting), and whether a
// decrypted result is a tar archive (to offer unpacking it), and its unpacking. Only a
// regular file is read.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/ProgressReporter.h"

#include <filesystem>

namespace CryptMod {

// Whether the file starts as an encrypted file of either format does.
bool LooksEncrypted(const std::filesystem::path& path);

// Whether the file is a tar archive.
bool HoldsTarArchive(const std::filesystem::path& path);

// Unpacks the tar archive `archive` (a decrypted file) into the new folder `folder`,
// checked entry by entry; nothing is left of the folder when it fails or is stopped.
Result UnpackTarArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                        ProgressReporter& progress);

} // namespace CryptMod

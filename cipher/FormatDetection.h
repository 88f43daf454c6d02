// What kind of file a path holds, judged from its first bytes, so that decryption
// needs no option and the wizard can preselect the operation for a file it is given.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace CryptMod {

enum class DetectedFormat {
    AgeBinary,  // starts with "age-encryption.org/" (v1; the reader refuses other versions)
    AgeArmored, // starts with "-----BEGIN AGE ENCRYPTED FILE-----" (after optional whitespace)
    DigitLines, // its first non-empty line is 7 to 9 digits "0"/"1" ending in CR or LF
    Other,      // anything else, an empty file included
};

// How many first bytes are enough to judge: room for whitespace before an armor line
// or empty lines before the first digit line.
inline constexpr std::size_t DetectionSize = 1024;

// Judges from the first bytes of a file (as many as are available, up to DetectionSize).
DetectedFormat DetectFormat(std::string_view firstBytes);

// Reads the first bytes of the file; Other when it cannot be read.
DetectedFormat DetectFileFormat(const std::filesystem::path& path);

// True when path is a regular file in the age format whose header opens only with keys
// (it has no passphrase stanza), so that no passphrase need be asked for. Named pipes
// and devices are not read: false.
bool OpensOnlyWithKeys(const std::filesystem::path& path);

} // namespace CryptMod

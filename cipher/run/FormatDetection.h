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

// What may come before an armor line (and, its line ends, before the first digit line),
// as much of it as there is.
inline constexpr std::string_view LeadingWhitespace = " \t\r\n";

// How many bytes past that whitespace are enough to judge.
inline constexpr std::size_t DetectionSize = 1024;

// Judges from the first bytes of a file: its leading whitespace and at least
// DetectionSize bytes after it, unless the file ends before.
DetectedFormat DetectFormat(std::string_view firstBytes);

// Reads the first bytes of the file, past leading whitespace however long; Other when
// it cannot be read.
DetectedFormat DetectFileFormat(const std::filesystem::path& path);

// True when path is a regular file in the age format whose header, read whole, opens
// only with keys (it has no passphrase stanza), so that no passphrase need be asked
// for. Named pipes and devices are not read: false.
bool OpensOnlyWithKeys(const std::filesystem::path& path);

} // namespace CryptMod

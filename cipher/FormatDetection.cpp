#include "FormatDetection.h"

#include "age/AgeCodecs.h"

#include <fstream>
#include <string>

namespace CryptMod {
namespace {

// Every version line starts so; the reader itself refuses versions other than v1, so a
// file of a later version is named as such instead of being read as digit lines.
constexpr std::string_view AgeVersionPrefix = "age-encryption.org/";
constexpr std::string_view ArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Empty lines before the first digit line are skipped, as the decoder skips them.
bool StartsWithDigitLine(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && IsLineEnd(bytes[i])) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < bytes.size() && (bytes[i] == '0' || bytes[i] == '1')) {
        ++digits;
        ++i;
    }
    return digits >= 7 && digits <= 9 && i < bytes.size() && IsLineEnd(bytes[i]);
}

} // namespace

DetectedFormat DetectFormat(std::string_view firstBytes) {
    if (firstBytes.starts_with(AgeVersionPrefix)) {
        return DetectedFormat::AgeBinary;
    }
    std::size_t start = 0;
    while (start < firstBytes.size() && IsSpace(firstBytes[start])) {
        ++start;
    }
    if (firstBytes.substr(start).starts_with(ArmorBegin)) {
        return DetectedFormat::AgeArmored;
    }
    if (StartsWithDigitLine(firstBytes)) {
        return DetectedFormat::DigitLines;
    }
    return DetectedFormat::Other;
}

namespace {

// Up to `size` first bytes of the file; none when it cannot be read.
std::string FirstBytes(const std::filesystem::path& path, std::size_t size) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(size, '\0');
    // A file that did not open reads nothing.
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

} // namespace

DetectedFormat DetectFileFormat(const std::filesystem::path& path) {
    return DetectFormat(FirstBytes(path, DetectionSize));
}

bool OpensOnlyWithKeys(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    // Far more than a header of a few keys takes.
    const std::string bytes = FirstBytes(path, 64 * 1024);
    const DetectedFormat format = DetectFormat(std::string_view(bytes).substr(0, DetectionSize));
    if (format != DetectedFormat::AgeBinary && format != DetectedFormat::AgeArmored) {
        return false;
    }
    return age::OpensWithPassphrase(bytes, format == DetectedFormat::AgeArmored) == false;
}

} // namespace CryptMod

#include "FormatDetection.h"

#include "cipher/age/AgeCodecs.h"
#include "cipher/age/AgeFormat.h"
#include "cipher/digits/DigitLines.h"

#include <fstream>
#include <string>

namespace CryptMod {

DetectedFormat DetectFormat(std::string_view firstBytes) {
    if (const auto age = age::LooksLikeAge(firstBytes)) {
        return *age == age::Encoding::Armored ? DetectedFormat::AgeArmored
                                              : DetectedFormat::AgeBinary;
    }
    if (digits::LooksLikeDigitLines(firstBytes)) {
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

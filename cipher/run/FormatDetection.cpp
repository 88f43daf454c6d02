/*
 * Classifies a file from its opening bytes. DetectFormat tries the age check before the digit-line
 * check and falls back to Other. JudgedBytes reads a stream in 64 KiB blocks, shrinks any run of
 * leading whitespace to one character, and keeps at most DetectionSize + 1 bytes, so a huge
 * whitespace prefix costs no memory. DetectFileFormat and OpensOnlyWithKeys both feed it.
 * OpensOnlyWithKeys then rewinds the same stream so the age reader can see the whole header.
 */
#include "FormatDetection.h"

#include "cipher/age/AgeCodecs.h"
#include "cipher/age/AgeFormat.h"
#include "cipher/digits/DigitLines.h"

#include <algorithm>
#include <array>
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

// The first bytes of the file as DetectFormat judges them: leading whitespace, however
// long, shortened to one character of its kind (a line end when it holds only line
// ends), then up to DetectionSize bytes; nothing when the file cannot be read.
std::string JudgedBytes(std::istream& file) {
    std::string kept;
    bool leading = true;
    std::array<char, 64 * 1024> block{};
    // Stops once DetectionSize + 1 bytes are kept, or at the end of the stream.
    while (kept.size() <= DetectionSize) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        std::string_view bytes(block.data(), static_cast<std::size_t>(file.gcount()));
        if (bytes.empty()) {
            break;
        }
        if (leading) {
            const std::size_t end =
                std::min(bytes.find_first_not_of(LeadingWhitespace), bytes.size());
            if (end > 0) {
                const bool lineEnds =
                    bytes.substr(0, end).find_first_not_of("\r\n") == std::string_view::npos;
                // A pure line-end run never replaces a space already kept. For example, "\n" in
                // one block followed by "  x" gives ' '.
                if (kept.empty() || !lineEnds) {
                    kept.assign(1, lineEnds ? '\n' : ' ');
                }
            }
            // The whole block is whitespace, so the next block is read with leading still set.
            if (end == bytes.size()) {
                continue;
            }
            leading = false;
            bytes.remove_prefix(end);
        }
        // After one kept whitespace byte, up to 1024 more are taken, which is 1025 in all.
        kept.append(bytes.substr(0, DetectionSize + 1 - std::min(kept.size(), DetectionSize + 1)));
    }
    return kept;
}

} // namespace

DetectedFormat DetectFileFormat(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary); // a file that did not open reads nothing
    return DetectFormat(JudgedBytes(file));
}

bool OpensOnlyWithKeys(const std::filesystem::path& path) {
    std::error_code error;
    // Uses the error_code overload, so a missing path gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    const DetectedFormat format = DetectFormat(JudgedBytes(file));
    if (format != DetectedFormat::AgeBinary && format != DetectedFormat::AgeArmored) {
        return false;
    }
    // Reading to the end set eof and fail, and seekg would fail with them set.
    file.clear();
    file.seekg(0);
    const auto read = [&file](unsigned char* buffer, std::size_t size) {
        file.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(file.gcount());
    };
    return age::OpensWithPassphrase(read, format == DetectedFormat::AgeArmored) == false;
}

} // namespace CryptMod

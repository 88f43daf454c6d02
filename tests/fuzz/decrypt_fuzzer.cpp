// Decrypts arbitrary bytes under an arbitrary password. Besides not crashing, a run
// that succeeds must be the exact inverse of encryption: encrypting its output with the
// same password gives back the input's digit lines. The wide scan of digit lines, where
// this processor has it, must agree with the portable one: the same bytes, or the same
// failure on the same line.
//
// Input: one byte n, then (n % 8) + 1 bytes of password (Windows-1251 codes), then the
// encrypted file.

#include "cipher/digits/LineCodecs.h"
#include "cipher/digits/LineTables.h"
#include "cipher/digits/WideLineScan.h"
#include "cipher/digits/Windows1251.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FormatDetection.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// The non-empty lines of text, each ended with CR LF; CR LF, LF and CR all end a line,
// and so does the end of the text.
std::string DigitLines(const std::string& text) {
    std::string lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            if (!line.empty()) {
                lines += line + "\r\n";
            }
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines += line + "\r\n";
    }
    return lines;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path& WorkFolder() {
    static const fs::path folder = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "velmora-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return fs::path(pattern);
    }();
    // Gone when the fuzzer ends, not left in /dev/shm run after run. Registered after
    // the folder's name, so that it runs before the name is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          fs::remove_all(WorkFolder(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return folder;
}

// Decodes text fed in pieces of `piece` bytes: the bytes, and the failure's cause and
// line if any.
std::tuple<std::string, std::optional<CryptMod::Cause>, std::uint64_t>
DecodeInMemory(const std::string& text, const CryptMod::PasswordTables& tables, std::size_t piece) {
    CryptMod::LineDecoder decoder(tables, "input");
    std::string out(CryptMod::LineDecoder::OutputCapacity(text.size()), '\0');
    char* o = out.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    CryptMod::Fault failure;
    for (std::size_t at = 0; at < text.size() && !failure; at += piece) {
        failure = decoder.Feed(bytes + at, std::min(piece, text.size() - at), o);
    }
    if (!failure) {
        failure = decoder.Finish(o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (failure) {
        return {out, failure->cause, failure->position};
    }
    return {out, std::nullopt, 0};
}

// Each piece's end stops the wide scan 128 bytes before it: pieces of a size the input
// chooses move those stops over the text.
void CompareScans(const std::string& codes, const std::string& text, std::size_t piece) {
    if (!CryptMod::WideLineScanAvailable()) {
        return;
    }
    const CryptMod::PasswordTables tables(codes);
    // The whole text, and parts of it ended by a bad line, whose number counts every line
    // before it.
    for (const std::size_t kept : {text.size(), text.size() / 3, text.size() / 2}) {
        const std::string part = kept == text.size() ? text : text.substr(0, kept) + "\n01x\n";
        const auto wide = DecodeInMemory(part, tables, piece);
        CryptMod::SwitchWideLineScan(false);
        const auto portable = DecodeInMemory(part, tables, part.size() + 1);
        CryptMod::SwitchWideLineScan(true);
        if (wide != portable) {
            std::fprintf(stderr, "the wide scan and the portable one disagree\n");
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t passwordLength = data[0] % 8 + 1;
    if (size < 1 + passwordLength) {
        return 0;
    }
    const std::string password = CryptMod::Windows1251ToUtf8(
        std::string_view(reinterpret_cast<const char*>(data) + 1, passwordLength));
    const std::string encrypted(reinterpret_cast<const char*>(data) + 1 + passwordLength,
                                size - 1 - passwordLength);
    // Files detected as age go to the age reader, which age_fuzzer covers; here only
    // digit-line decryption and its round trip.
    const auto format = CryptMod::DetectFormat(encrypted);
    if (format == CryptMod::DetectedFormat::AgeBinary ||
        format == CryptMod::DetectedFormat::AgeArmored) {
        return 0;
    }

    CompareScans(std::string(reinterpret_cast<const char*>(data) + 1, passwordLength), encrypted,
                 128 + data[0] / 8 * 5);

    const fs::path input = WorkFolder() / "input.txt";
    const fs::path decrypted = WorkFolder() / "decrypted";
    const fs::path again = WorkFolder() / "again.txt";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(encrypted.data(), static_cast<std::streamsize>(encrypted.size()));
    }
    CryptMod::NullProgress quiet;
    if (CryptMod::DecryptFile(input, decrypted, password, quiet)) {
        if (!CryptMod::EncryptFile(decrypted, again, password, quiet)) {
            std::fprintf(stderr, "encrypting a decrypted file failed\n");
            std::abort();
        }
        if (Read(again) != DigitLines(encrypted)) {
            std::fprintf(stderr, "decryption is not the inverse of encryption\n");
            std::abort();
        }
    }
    std::error_code ec;
    fs::remove(decrypted, ec);
    fs::remove(again, ec);
    return 0;
}

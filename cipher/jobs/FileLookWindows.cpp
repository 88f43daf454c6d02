/*
 * Fills FileLook through std::filesystem rather than stat: a file's identity comes from a hash of
 * its canonical path, and readability is always asked of the system.
 */
#include "cipher/jobs/FileLook.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <io.h>
#include <system_error>

namespace CryptMod {

FileLook LookAtPath(const std::filesystem::path& path, bool standardStream, bool input) {
    std::error_code ec;
    if (standardStream && path == "-") {
        // The standard streams have no file identity here: never the same as another file.
        return {true, 0, false, false, 0, input ? 1u : 2u};
    }
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        // A status call that succeeds on a missing path leaves ec clear, so ENOENT is reported for
        // it.
        return {false, ec ? ec.value() : ENOENT};
    }
    const auto canonical = std::filesystem::canonical(path, ec);
    const bool regular = std::filesystem::is_regular_file(status);
    // Device stays 0 and the canonical path's hash fills inode, so two spellings of one file match
    // in SameFileAs; readableAsOwner stays false.
    return {true,
            0,
            std::filesystem::is_directory(status),
            regular,
            0,
            std::hash<std::wstring>{}(canonical.native()),
            regular ? static_cast<std::uint64_t>(std::filesystem::file_size(path, ec)) : 0};
}

int ReadableError(const std::filesystem::path& path, const FileLook&) {
    return ::_waccess(path.c_str(), 4) == 0 ? 0 : errno;
}

bool StandardOutputIsTerminal() {
    return ::_isatty(::_fileno(stdout)) != 0;
}

} // namespace CryptMod

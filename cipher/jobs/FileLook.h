// What a job's paths are, looked at once before anything is asked for: whether a path
// is there, what kind it is, and which file it is (so that one file named two ways is
// known as one).
#pragma once

#include <cstdint>
#include <filesystem>

namespace CryptMod {

struct FileLook {
    bool there = false; // false: error says why
    int error = 0;
    bool folder = false;
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0; // of a regular file
    // The file's owner may read it and the process is that owner (or the superuser):
    // readable without asking the system again.
    bool readableAsOwner = false;

    bool SameFileAs(const FileLook& other) const {
        return there && other.there && device == other.device && inode == other.inode;
    }
};

// Follows links. With standardStream, path "-" is the process's standard input
// (input true) or output.
FileLook LookAtPath(const std::filesystem::path& path, bool standardStream, bool input);

// 0 when the process may read path (as `look` of it shows, else as the system says),
// else the error number.
int ReadableError(const std::filesystem::path& path, const FileLook& look);

// Whether the process's standard output is a terminal.
bool StandardOutputIsTerminal();

} // namespace CryptMod

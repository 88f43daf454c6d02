// Whether files are there: the program's only tests of existence.
#pragma once

#include <QString>

#include <cstdint>

namespace Terminal {

// True when a search for path finds a regular file. path may end in a wildcard name
// (* and ?), which then matches any such file that is not hidden; an exact path finds
// its file whatever its name, hidden ones included.
bool FileExists(const QString& path);

// The same, where a folder counts as well as a file.
bool DirExists(const QString& path);

// The number of regular files that pattern finds.
std::int64_t CountFiles(const QString& pattern);

} // namespace Terminal

// A search for directory entries by path, where the last component may hold the
// wildcards * (any run of characters) and ? (any one character).
//
// Wildcard searches skip hidden entries (names starting with "."), as shells do; a
// path without wildcards names its entry exactly and finds it whatever its name.
// Entries are taken through symbolic links. A path the search cannot handle (empty,
// ending in a separator, wildcards before the last component, a folder that cannot be
// read) finds nothing.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace util {

enum class EntryKinds {
    Files,           // regular files only
    FilesAndFolders, // regular files and folders
};

class DirectorySearch {
public:
    DirectorySearch(const QString& path, EntryKinds kinds);

    // The name of the next entry found, or nothing when there are no more.
    std::optional<QString> Next();

private:
    bool Accepts(const std::filesystem::path& entry) const;

    EntryKinds kinds_;
    QString pattern_;              // the last component, when it has wildcards
    std::optional<QString> exact_; // the name found, for a path without wildcards
    std::optional<std::filesystem::directory_iterator> entries_;
};

// True when name matches pattern, * and ? being the only special characters.
bool MatchesWildcard(const QString& pattern, const QString& name);

} // namespace util

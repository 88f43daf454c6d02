/*
 * Answers existence questions by running a DirectorySearch and looking only at whether, or how
 * many times, Next yields a name; the EntryKinds given decides whether folders count.
 */
#include "FileChecks.h"

#include "DirectorySearch.h"

namespace Terminal {

bool FileExists(const QString& path) {
    return util::DirectorySearch(path, util::EntryKinds::Files).Next().has_value();
}

bool DirExists(const QString& path) {
    return util::DirectorySearch(path, util::EntryKinds::FilesAndFolders).Next().has_value();
}

std::int64_t CountFiles(const QString& pattern) {
    util::DirectorySearch search(pattern, util::EntryKinds::Files);
    std::int64_t count = 0;
    while (search.Next()) {
        ++count;
    }
    return count;
}

} // namespace Terminal

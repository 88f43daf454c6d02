/*
 * Splits a path into a folder and a last component, then either checks the one entry the path
 * names or lists the folder and filters its names by pattern. The constructor picks the mode:
 * exact_ holds a name for a path without wildcards, while pattern_ and entries_ hold an open
 * listing for a wildcard path. When the path cannot be handled, neither is set. Next hands out the
 * exact name once, or steps through the listing.
 */
#include "DirectorySearch.h"

#include "NativePath.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace util {
namespace {

namespace fs = std::filesystem;

bool HasWildcards(const QString& text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

qsizetype LastSeparator(const QString& path) {
#ifdef _WIN32
    // Both slashes separate on Windows; max takes whichever comes later, and gives -1 only when
    // neither is there.
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    return path.lastIndexOf(QLatin1Char('/'));
#endif
}

} // namespace

// Traced for "a*c" against "abbc": the a's match, and the star is noted with resume 1; 'c' fails
// on each 'b', and each failure moves resume one further, until 'c' meets 'c' and the pattern is
// used up.
bool MatchesWildcard(const QString& pattern, const QString& name) {
    // Classic two-pointer match with backtracking to the last star.
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            // The star first matches nothing; resume lets a later mismatch make it swallow one
            // more character of name.
            star = p++;
            resume = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

DirectorySearch::DirectorySearch(const QString& path, EntryKinds kinds) : kinds_(kinds) {
    const qsizetype separator = LastSeparator(path);
    const QString folder = separator < 0 ? QStringLiteral(".") : path.left(separator + 1);
    const QString last = path.mid(separator + 1);
    // Returning here leaves exact_ and entries_ unset, so Next answers nothing at once.
    if (last.isEmpty() || HasWildcards(folder)) {
        return;
    }
    if (!HasWildcards(last)) {
        // The whole path is tested, but only its last component is kept, so Next yields a bare
        // name.
        if (Accepts(ToNativePath(path))) {
            exact_ = last;
        }
        return;
    }
    std::error_code ec;
    fs::directory_iterator entries(ToNativePath(folder), ec);
    if (!ec) {
        pattern_ = last;
        entries_ = std::move(entries);
    }
}

bool DirectorySearch::Accepts(const fs::path& entry) const {
    std::error_code ec;
    // fs::status follows symbolic links; a broken link or a vanished entry sets ec and is refused.
    const fs::file_status status = fs::status(entry, ec);
    if (ec) {
        return false;
    }
    return fs::is_regular_file(status) ||
           (kinds_ == EntryKinds::FilesAndFolders && fs::is_directory(status));
}

std::optional<QString> DirectorySearch::Next() {
    if (exact_) {
        // exchange empties exact_, so the name is given once and a second call finds nothing.
        return std::exchange(exact_, std::nullopt);
    }
    if (!entries_) {
        return std::nullopt;
    }
    while (entries_ && *entries_ != fs::directory_iterator()) {
        const fs::path entry = (*entries_)->path();
        std::error_code ec;
        // The iterator moves on before the entry is tested, so a returned name leaves it at the
        // next entry. After an increment error the listing is dropped, but the entry already taken
        // is still tested.
        entries_->increment(ec);
        if (ec) {
            entries_.reset();
        }
        const QString name = FromNativePath(entry.filename());
        if (!name.startsWith(QLatin1Char('.')) && MatchesWildcard(pattern_, name) &&
            Accepts(entry)) {
            return name;
        }
    }
    entries_.reset();
    return std::nullopt;
}

} // namespace util

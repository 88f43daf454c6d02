/*
 * Unpacks a tar stream into a hidden temporary folder made beside the target, then renames it into
 * place. Prepare() runs first: it checks that the target is absent and opens the parent folder
 * (place_) and the temporary folder (root_). Unpack() drives libarchive through
 * ReaderAccess::Read, which pulls blocks from the caller's stream and keeps the first 512 bytes in
 * head_. Each header goes to Entry(), which opens parent folders from root_ without following
 * links before making the item. Folder modes and times are recorded, then applied deepest first by
 * Commit() before the rename; the destructor removes the temporary tree unless committed.
 */
#include "cipher/archive/TarExtractor.h"

#include "cipher/core/LocalFiles.h"

#include "cipher/archive/EntryCheck.h"
#include "cipher/run/TargetPath.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CryptMod::archive {
namespace {

// ".NAME.velmora-XXXXXX" for mkdtemp.
std::string TemporaryPattern(const std::string& name) {
    // mkdtemp replaces the trailing X characters in place, so the pattern must end in them.
    return TemporaryStem(name) + std::string(TemporaryLetters, 'X');
}

// Removes a tree without following any link in it; folders are made writable first,
// as unpacking may have made them read-only.
void RemoveTree(int parent, const std::string& name) {
    // O_DIRECTORY with O_NOFOLLOW fails for a file or a symbolic link, so those fall to the
    // unlinkat below, which removes the link itself and never its target.
    FileHandle fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    ::fchmod(fd.get(), 0700);
    // Names are collected first and the listing closed before anything is deleted, so removals
    // never run during the readdir walk.
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given, so a duplicate is passed; closedir then
    // closes the copy while fd stays open for the fstatat and unlinkat calls below.
    if (DIR* dir = ::fdopendir(::dup(fd.get()))) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string child = entry->d_name;
            if (child != "." && child != "..") {
                names.push_back(child);
            }
        }
        ::closedir(dir);
    }
    for (const std::string& child : names) {
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, so it is unlinked rather
        // than descended into.
        if (::fstatat(fd.get(), child.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            RemoveTree(fd.get(), child);
        } else {
            ::unlinkat(fd.get(), child.c_str(), 0);
        }
    }
    // The folder's handle is closed before the folder is removed through parent; errors from
    // either step are ignored.
    fd.Reset();
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Tar headers come in 512-byte blocks; head_ keeps at most one of them.
constexpr std::size_t TarBlock = 512;

// Where a tar header block holds its format's magic ("ustar", POSIX and GNU alike).
constexpr std::size_t MagicOffset = 257;
constexpr std::string_view Magic = "ustar";

// Joins components with "/" and adds no leading or trailing slash: {"a","b","c"} gives "a/b/c",
// and an empty list gives "".
std::string Joined(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& component : components) {
        joined += (joined.empty() ? "" : "/") + component;
    }
    return joined;
}

// The locale form is tried first and the UTF-8 form where that is null; both can be null, which
// Entry refuses.
const char* PathOf(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    return name != nullptr ? name : archive_entry_pathname_utf8(entry);
}

const char* HardlinkOf(archive_entry* entry) {
    const char* name = archive_entry_hardlink(entry);
    return name != nullptr ? name : archive_entry_hardlink_utf8(entry);
}

const char* SymlinkOf(archive_entry* entry) {
    const char* name = archive_entry_symlink(entry);
    return name != nullptr ? name : archive_entry_symlink_utf8(entry);
}

// The entry's times for futimens and utimensat: its access time where it has one.
std::array<timespec, 2> TimesOf(archive_entry* entry) {
    // The modification time is always taken; the access time only when the entry carries one,
    // otherwise both times are the modification time.
    const timespec modified{static_cast<time_t>(archive_entry_mtime(entry)),
                            archive_entry_mtime_nsec(entry)};
    timespec accessed = modified;
    if (archive_entry_atime_is_set(entry) != 0) {
        accessed = {static_cast<time_t>(archive_entry_atime(entry)),
                    archive_entry_atime_nsec(entry)};
    }
    // The order is the one futimens and utimensat expect: index 0 access, index 1 modification.
    return {accessed, modified};
}

} // namespace

// A friend of TarExtractor, so libarchive's C read callback can reach its private stream fields;
// self is the extractor passed to archive_read_open.
struct ReaderAccess {
    static la_ssize_t Read(::archive* reader, void* self, const void** buffer) {
        auto& extractor = *static_cast<TarExtractor*>(self);
        std::string_view block;
        // The stream's own failure is kept so Unpack can return it instead of a generic archive
        // error; returning -1 makes libarchive fail the read.
        if (auto failure = (*extractor.stream_)(block)) {
            extractor.streamFailure_ = std::move(failure);
            archive_set_error(reader, EIO, "the stream failed");
            return -1;
        }
        // Only the first 512 bytes are kept; if the first block is shorter, the blocks that follow
        // fill head_ up to 512.
        if (extractor.head_.size() < TarBlock) {
            extractor.head_.append(block.substr(0, TarBlock - extractor.head_.size()));
        }
        *buffer = block.data();
        return static_cast<la_ssize_t>(block.size());
    }
};

// asRoot_ decides whether owners and the setuid, setgid and sticky bits from the archive are
// applied; umask_ gives the mode of folders the archive does not list.
TarExtractor::TarExtractor(std::filesystem::path folder, std::filesystem::path source)
    : folder_(std::move(folder)), source_(std::move(source)), asRoot_(::geteuid() == 0),
      umask_(CurrentCreationMask()) {}

// This also runs after Prepare, Unpack or Commit failed partway, so an interrupted unpack leaves
// no temporary folder.
TarExtractor::~TarExtractor() {
    if (!committed_) {
        RemoveTemporary();
    }
}

void TarExtractor::RemoveTemporary() {
    root_.Reset();
    // place_ is open and temporaryName_ set only once Prepare got that far; clearing the name
    // makes a second call do nothing.
    if (place_ && !temporaryName_.empty()) {
        RemoveTree(place_.get(), temporaryName_);
        temporaryName_.clear();
    }
}

// Archive refusals name the source file and the shortened entry name, with zero error codes.
Failure TarExtractor::Refused(Cause cause, std::string_view name) const {
    return Failure{cause, source_, 0, 0, ShortEntryName(name)};
}

Failure TarExtractor::WriteFailure(const std::vector<std::string>& components, int error) const {
    // Named where it would have gone: while every entry sits in one top folder, that
    // folder is the new one.
    const bool inTop = !severalTops_ && components.size() > 1 && components.front() == top_;
    // E.g. with top_ "pkg", folder_ "/out/new" and components {"pkg","sub","f"}, the path given is
    // /out/new/sub/f; with several tops, or a single component, "pkg" stays in the path.
    const std::vector<std::string> below(components.begin() + (inTop ? 1 : 0), components.end());
    // Errors that mean the disk, quota or file size ran out, or an I/O error, are WriteTarget; any
    // other is CreateTarget.
    return Failure{error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG
                       ? Cause::WriteTarget
                       : Cause::CreateTarget,
                   folder_ / Joined(below), error};
}

Fault TarExtractor::Prepare() {
    // Normalising and then dropping a trailing slash leaves the folder's own name as the last
    // part: "/out/new/" becomes "/out/new", whose filename is "new".
    std::filesystem::path whole = folder_.lexically_normal();
    if (!whole.has_filename()) {
        whole = whole.parent_path();
    }
    struct stat info {};
    // lstat, so a dangling link or any file at the target counts as existing; only ENOENT lets the
    // unpack go on.
    if (::lstat(whole.c_str(), &info) == 0) {
        return Failure{Cause::TargetExists, folder_};
    }
    if (errno != ENOENT) {
        return Failure{Cause::CreateTarget, folder_, errno};
    }
    const std::filesystem::path place = TargetFolder(whole);
    // place_ stays open so the temporary folder and the final rename both work relative to the
    // same folder.
    place_ = FileHandle(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place_) {
        return Failure{Cause::CreateTarget, folder_, errno};
    }
    folderName_ = whole.filename().string();
    std::string pattern = (place / TemporaryPattern(folderName_)).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Failure{Cause::CreateTarget, folder_, errno};
    }
    // Only the name is kept; every later access goes through place_.
    temporaryName_ = std::filesystem::path(pattern).filename().string();
    // O_NOFOLLOW, so root_ is the folder mkdtemp just made and not a link put in its place.
    root_ = FileHandle(::openat(place_.get(), temporaryName_.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root_) {
        return Failure{Cause::CreateTarget, folder_, errno};
    }
    return std::nullopt;
}

Fault TarExtractor::Unpack(const ArchiveSource& stream) {
    // stream_ must stay valid for the whole call, because ReaderAccess::Read uses it.
    stream_ = &stream;
    const std::unique_ptr<::archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                          &archive_read_free);
    if (!reader) {
        // archive_read_new returns null only when it cannot allocate, hence ENOMEM.
        return Failure{Cause::CreateTarget, folder_, ENOMEM};
    }
    // Only tar is enabled, so any other input fails to give a first header.
    archive_read_support_format_tar(reader.get());
    // A failure here comes either from the stream, kept by Read, or from input that cannot be read
    // as tar.
    if (archive_read_open(reader.get(), this, nullptr, &ReaderAccess::Read, nullptr) !=
        ARCHIVE_OK) {
        return streamFailure_ ? *streamFailure_ : NoFirstHeader();
    }
    // any tells a damaged later entry, named by lastEntry_, from a first header that could not be
    // read.
    bool any = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int read = archive_read_next_header(reader.get(), &entry);
        if (read == ARCHIVE_EOF) {
            break;
        }
        // ARCHIVE_WARN still gives a usable header and is accepted; ARCHIVE_FAILED and
        // ARCHIVE_FATAL end the unpack.
        if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
            if (streamFailure_) {
                return streamFailure_;
            }
            return any ? Refused(Cause::ArchiveDamaged, lastEntry_) : NoFirstHeader();
        }
        any = true;
        if (auto failure = Entry(reader.get(), entry)) {
            return failure;
        }
    }
    return std::nullopt;
}

Failure TarExtractor::NoFirstHeader() const {
    // A block with tar's magic whose header cannot be read (its checksum fails): a tar
    // archive damaged at its start, not something else.
    const bool tar =
        head_.size() == TarBlock && head_.compare(MagicOffset, Magic.size(), Magic) == 0;
    // A stream shorter than 512 bytes, or a first block without the magic, is reported as not tar.
    return Failure{tar ? Cause::ArchiveDamaged : Cause::ArchiveNotTar, source_};
}

int TarExtractor::OpenParent(const std::vector<std::string>& components, bool make,
                             FileHandle& parent, std::size_t* failedAt) {
    // Starts from a copy of root_, so parent can be replaced and closed at each step while root_
    // stays open.
    parent = FileHandle(::dup(root_.get()));
    if (!parent) {
        return errno;
    }
    // Walks every component but the last: for {"a","b","f"} it opens a, then b, and leaves parent
    // on b; a single component leaves parent as the copy of root_.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (failedAt != nullptr) {
            *failedAt = i;
        }
        const char* name = components[i].c_str();
        // O_DIRECTORY with O_NOFOLLOW fails with ELOOP or ENOTDIR on a link or a file, so no step
        // goes through a link.
        int fd = ::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && make) {
            // A folder the archive did not list: made as tar makes it.
            if (::mkdirat(parent.get(), name, 0777) != 0 && errno != EEXIST) {
                return errno;
            }
            // Reopened the same way after mkdirat, where EEXIST was let through; a link or file
            // that holds the name fails here.
            fd = ::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            return errno;
        }
        // Assigning closes the previous level's handle; on failure parent stays on the last folder
        // reached, which ParentFailure inspects.
        parent = FileHandle(fd);
    }
    return 0;
}

Failure TarExtractor::ParentFailure(const std::vector<std::string>& components, int error,
                                    const FileHandle& reached, std::size_t failedAt) const {
    // Other errors, such as no space or no permission, are reported as write failures at the
    // target.
    if (error != ENOTDIR && error != ELOOP && error != EEXIST) {
        return WriteFailure(components, error);
    }
    // What stands where a folder should be: a file an earlier entry made, or a link, which
    // is never gone through.
    struct stat info {};
    // Something that is neither a link nor a folder is a file in the way, e.g. entry "a/b" after a
    // file "a"; a link, or a name that cannot be looked at, is refused as an unsafe name.
    if (reached && failedAt < components.size() &&
        ::fstatat(reached.get(), components[failedAt].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return Refused(Cause::ArchiveFileAsFolder, lastEntry_);
    }
    return Refused(Cause::ArchiveUnsafeName, lastEntry_);
}

// "" names parent itself. An owner the system refuses leaves the unpacking user's, as with tar.
void TarExtractor::SetOwner(int parent, const std::string& name, archive_entry* entry) const {
    // AT_EMPTY_PATH with "" makes fchownat act on parent itself, which lets WriteFile pass its
    // open file; otherwise the named item is changed without following a link.
    const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    // Only root applies the archive's owner; when the system refuses it, the failure is ignored.
    if (asRoot_ && ::fchownat(parent, name.c_str(), static_cast<uid_t>(archive_entry_uid(entry)),
                              static_cast<gid_t>(archive_entry_gid(entry)), flags) != 0) {
        return;
    }
}

Fault TarExtractor::Entry(::archive* reader, archive_entry* entry) {
    // A name given in neither form cannot be checked and is refused as "?".
    const char* path = PathOf(entry);
    if (path == nullptr) {
        return Refused(Cause::ArchiveUnsafeName, "?");
    }
    const std::string name = path;
    // lastEntry_ names the entry in later failures, including damage found while its data is read.
    lastEntry_ = name;
    std::vector<std::string> components;
    // On a refusal, CheckEntryName returns the cause, which is reported with the entry's name.
    if (const auto refused = CheckEntryName(name, components)) {
        return Refused(*refused, name);
    }
    const char* hardlink = HardlinkOf(entry);
    const auto type = archive_entry_filetype(entry);
    // Hard links pass whatever type they carry; otherwise only regular files, folders and symbolic
    // links are made, and every other type is refused.
    if (hardlink == nullptr && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        return Refused(Cause::ArchiveSpecialEntry, name);
    }
    if (components.empty()) {
        // The folder itself ("./"): it is the new folder.
        return type == AE_IFDIR && hardlink == nullptr
                   ? std::nullopt
                   : Fault(Refused(Cause::ArchiveUnsafeName, name));
    }
    // Noted before any folder is made, so OneTopFolder takes every entry that got this far into
    // account.
    NoteTop(components.front());
    FileHandle parent;
    std::size_t failedAt = 0;
    // With make set, folders the archive never listed are created on the way.
    if (const int error = OpenParent(components, true, parent, &failedAt)) {
        return ParentFailure(components, error, parent, failedAt);
    }
    const std::string& last = components.back();
    if (hardlink != nullptr) {
        // Hard links are handled before the type, so an entry with a link name never makes content
        // of its own.
        return HardLink(components, hardlink, parent.get());
    }
    if (type == AE_IFDIR) {
        // Made 0700 so the owner can keep writing into it; the folder's own mode, owner and times
        // are applied in Commit.
        if (::mkdirat(parent.get(), last.c_str(), 0700) != 0) {
            struct stat info {};
            if (errno != EEXIST) {
                return WriteFailure(components, errno);
            }
            // A folder already there (made on the way for an earlier entry, or listed twice) is
            // accepted; a file or link of that name is a duplicate.
            if (::fstatat(parent.get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(info.st_mode)) {
                return Refused(Cause::ArchiveDuplicate, name);
            }
        }
        // Recorded even when the folder already existed, so a repeated listing replaces the
        // earlier mode and times.
        RecordFolder(components, entry);
        return std::nullopt;
    }
    if (type == AE_IFLNK) {
        const char* target = SymlinkOf(entry);
        if (target == nullptr) {
            return Refused(Cause::ArchiveUnsafeLink, name);
        }
        // The target is first checked where the link sits in the temporary folder;
        // CheckToplessLink then checks it again as it would sit once the top folder takes the new
        // folder's place.
        if (const auto refused = CheckLinkTarget(components, target)) {
            return Refused(*refused, name);
        }
        CheckToplessLink(components, target);
        // symlinkat never replaces an existing name, so EEXIST means an earlier entry already took
        // this one.
        if (::symlinkat(target, parent.get(), last.c_str()) != 0) {
            return errno == EEXIST ? Refused(Cause::ArchiveDuplicate, name)
                                   : WriteFailure(components, errno);
        }
        // Owner and times go to the link itself, not to what it points at; a utimensat failure is
        // ignored.
        SetOwner(parent.get(), last, entry);
        const auto times = TimesOf(entry);
        ::utimensat(parent.get(), last.c_str(), times.data(), AT_SYMLINK_NOFOLLOW);
        return std::nullopt;
    }
    return WriteFile(reader, entry, parent.get(), last, components);
}

// A further name of what an earlier entry made: a file, or a symbolic link that leads
// inside the folder from its new place too (tar stores a link's second name so).
Fault TarExtractor::HardLink(const std::vector<std::string>& components, std::string_view target,
                             int parent) {
    // The target is split by the same rules as entry names.
    std::vector<std::string> linked;
    const auto refused = CheckEntryName(target, linked);
    // The target must be an acceptable name other than the folder itself; a target refused for
    // another reason, such as its length, is reported below as missing, since no entry could have
    // made it.
    if ((refused && *refused == Cause::ArchiveUnsafeName) || (!refused && linked.empty())) {
        return Refused(Cause::ArchiveUnsafeLink, lastEntry_);
    }
    FileHandle from;
    struct stat info {};
    // A name no entry could have made, or one not made yet.
    if (refused || OpenParent(linked, false, from) != 0 ||
        ::fstatat(from.get(), linked.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Refused(Cause::ArchiveHardLinkMissing, lastEntry_);
    }
    // A folder cannot take a second name through linkat, so such an entry is refused.
    if (S_ISDIR(info.st_mode)) {
        return Refused(Cause::ArchiveHardLinkToFolder, lastEntry_);
    }
    // A second name for a symbolic link is another link with the same target in a new place, so
    // that target is checked from the new place like any link entry.
    if (S_ISLNK(info.st_mode)) {
        // One byte more than the longest allowed name: a result that fills the buffer may be cut
        // off, so it is refused.
        std::string leads(LongestEntryName + 1, '\0');
        const ssize_t got =
            ::readlinkat(from.get(), linked.back().c_str(), leads.data(), leads.size());
        if (got < 0 || static_cast<std::size_t>(got) >= leads.size()) {
            return Refused(Cause::ArchiveUnsafeLink, lastEntry_);
        }
        leads.resize(static_cast<std::size_t>(got));
        if (const auto refused = CheckLinkTarget(components, leads)) {
            return Refused(*refused, lastEntry_);
        }
        CheckToplessLink(components, leads);
    } else if (!S_ISREG(info.st_mode)) {
        return Refused(Cause::ArchiveUnsafeLink, lastEntry_);
    }
    // With flags 0, linkat does not follow a symbolic link at the source, so the new name refers
    // to the link itself; it fails with EEXIST where a name already stands.
    if (::linkat(from.get(), linked.back().c_str(), parent, components.back().c_str(), 0) != 0) {
        return errno == EEXIST ? Refused(Cause::ArchiveDuplicate, lastEntry_)
                               : WriteFailure(components, errno);
    }
    return std::nullopt;
}

// E.g. entries "pkg/", "pkg/a" and "pkg/b" keep top_ as "pkg"; a later "README" sets severalTops_,
// which is never cleared.
void TarExtractor::NoteTop(const std::string& first) {
    if (top_.empty()) {
        top_ = first;
    } else if (first != top_) {
        severalTops_ = true;
    }
}

void TarExtractor::CheckToplessLink(const std::vector<std::string>& components,
                                    std::string_view target) {
    // A link that is the top entry itself leaves no top folder to take away.
    if (toplessLink_ || components.size() < 2) {
        return;
    }
    // E.g. the link "pkg/a/l" to "../../x" stays inside the temporary folder, but checked as "a/l"
    // it climbs out of the new folder, so a refusal is kept.
    const std::vector<std::string> below(components.begin() + 1, components.end());
    if (const auto refused = CheckLinkTarget(below, target)) {
        // Only the first refusal is kept, and Commit returns it only when the single top folder
        // takes the new folder's place.
        toplessLink_ = Refused(*refused, lastEntry_);
    }
}

// The top name must be a real folder: an archive whose single entry is a file or a link is
// unpacked as it is, inside the new folder.
bool TarExtractor::OneTopFolder() const {
    struct stat info {};
    return !top_.empty() && !severalTops_ &&
           ::fstatat(root_.get(), top_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

void TarExtractor::RecordFolder(const std::vector<std::string>& components, archive_entry* entry) {
    const auto times = TimesOf(entry);
    // Only the modification time is kept; Commit sets both times to it.
    Folder folder{Joined(components),       static_cast<unsigned>(archive_entry_perm(entry)),
                  times[1].tv_sec,          times[1].tv_nsec,
                  archive_entry_uid(entry), archive_entry_gid(entry)};
    // try_emplace stores folders_.size() only for a new name, so each name has one slot and
    // folders_ keeps the order of first listings.
    const auto [known, added] = folderIndex_.try_emplace(folder.name, folders_.size());
    if (added) {
        folders_.push_back(std::move(folder));
    } else {
        folders_[known->second] = std::move(folder);
    }
}

Fault TarExtractor::WriteFile(::archive* reader, archive_entry* entry, int parent,
                              const std::string& last, const std::vector<std::string>& components) {
    // O_EXCL with O_NOFOLLOW refuses any existing name, a link included, so an earlier entry is
    // never overwritten or written through; the file stays 0600 until its mode is set below.
    FileHandle fd(
        ::openat(parent, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return errno == EEXIST ? Refused(Cause::ArchiveDuplicate, lastEntry_)
                               : WriteFailure(components, errno);
    }
    std::int64_t end = 0;
    for (;;) {
        const void* data = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        // Each block comes with its offset in the file; holes in a sparse file are skipped, so
        // writing at that offset leaves them unwritten.
        const int read = archive_read_data_block(reader, &data, &size, &offset);
        if (read == ARCHIVE_EOF) {
            break;
        }
        if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
            if (streamFailure_) {
                return streamFailure_;
            }
            return Refused(Cause::ArchiveDamaged, lastEntry_);
        }
        const auto* bytes = static_cast<const char*>(data);
        // pwrite may write less than asked; the loop writes the rest, and on EINTR retries the
        // same range.
        while (size > 0) {
            const ssize_t written = ::pwrite(fd.get(), bytes, size, offset);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return WriteFailure(components, errno);
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
            offset += written;
        }
        // end is the furthest byte written: data up to 4096 in an entry of size 10000 leads to a
        // truncate to 10000.
        end = std::max<std::int64_t>(end, offset);
    }
    // A sparse file may end in a hole.
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > end &&
        ::ftruncate(fd.get(), archive_entry_size(entry)) != 0) {
        return WriteFailure(components, errno);
    }
    // The owner first: changing it clears setuid and setgid.
    SetOwner(fd.get(), "", entry);
    // Without root, the setuid and setgid bits are dropped and only the sticky bit and permissions
    // are kept.
    const auto mode = static_cast<mode_t>(archive_entry_perm(entry) & (asRoot_ ? 07777 : 01777));
    if (::fchmod(fd.get(), mode) != 0) {
        return WriteFailure(components, errno);
    }
    // Times are set after the last write, so the writes do not change them; a futimens failure is
    // ignored.
    const auto times = TimesOf(entry);
    ::futimens(fd.get(), times.data());
    // Close returns the error close reports, which Reset would drop.
    if (const int error = fd.Close()) {
        return WriteFailure(components, error);
    }
    return std::nullopt;
}

Fault TarExtractor::Commit() {
    const bool oneTop = OneTopFolder();
    // A link that would lead out once the top folder becomes the new folder blocks the commit;
    // with several tops the link stays inside, and the kept refusal is ignored.
    if (oneTop && toplessLink_) {
        return toplessLink_;
    }
    // Deepest first: a folder made read-only no longer takes what goes into it, one that
    // may not be searched no longer lets what is below it be reached, and changing what is
    // inside a folder changes its time.
    std::vector<std::pair<std::size_t, const Folder*>> order;
    order.reserve(folders_.size());
    for (const Folder& folder : folders_) {
        // Depth is the number of slashes: "a/b/c" has 2, "a" has 0; the stable sort by descending
        // depth keeps listing order among equal depths.
        order.emplace_back(std::count(folder.name.begin(), folder.name.end(), '/'), &folder);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each folder is reopened from root_ without following links, as during unpacking.
    for (const auto& [depth, folder] : order) {
        if (oneTop && folder->name == top_) {
            continue; // given once it is in place
        }
        std::vector<std::string> components;
        CheckEntryName(folder->name, components);
        FileHandle parent;
        if (const int error = OpenParent(components, false, parent)) {
            return WriteFailure(components, error);
        }
        const FileHandle fd(::openat(parent.get(), components.back().c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            return WriteFailure(components, errno);
        }
        if (asRoot_ && ::fchown(fd.get(), static_cast<uid_t>(folder->owner),
                                static_cast<gid_t>(folder->group)) != 0) {
            // Kept as the unpacking user's, as with tar.
        }
        if (::fchmod(fd.get(), static_cast<mode_t>(folder->mode & (asRoot_ ? 07777 : 01777))) !=
            0) {
            return WriteFailure(components, errno);
        }
        // Both access and modification time are set to the recorded modification time.
        const timespec times[2] = {{static_cast<time_t>(folder->seconds), folder->nanoseconds},
                                   {static_cast<time_t>(folder->seconds), folder->nanoseconds}};
        ::futimens(fd.get(), times);
    }
    if (oneTop) {
        return CommitTopFolder();
    }
    // mkdtemp made the temporary folder 0700; it gets the mode a new folder would get under the
    // saved umask, e.g. 0755 with umask 022.
    if (::fchmod(root_.get(), static_cast<mode_t>(0777 & ~umask_)) != 0) {
        return Failure{Cause::SaveTarget, folder_, errno};
    }
    // RENAME_NOREPLACE refuses a target that appeared since Prepare's check instead of replacing
    // it.
    if (::renameat2(place_.get(), temporaryName_.c_str(), place_.get(), folderName_.c_str(),
                    RENAME_NOREPLACE) != 0) {
        return Failure{errno == EEXIST ? Cause::TargetAppeared : Cause::SaveTarget, folder_, errno};
    }
    // Set as soon as the rename succeeds, so the destructor no longer removes what is now the new
    // folder.
    committed_ = true;
    root_.Reset();
    return std::nullopt;
}

Fault TarExtractor::CommitTopFolder() {
    const FileHandle fd(
        ::openat(root_.get(), top_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return Failure{Cause::SaveTarget, folder_, errno};
    }
    // A top folder the archive does not list was made as the new folder is.
    const auto listed = folderIndex_.find(top_);
    // own is null when the archive never listed the top folder and it was only made on the way.
    const Folder* own = listed == folderIndex_.end() ? nullptr : &folders_[listed->second];
    const auto mode = static_cast<mode_t>(own != nullptr ? own->mode & (asRoot_ ? 07777 : 01777)
                                                         : 0777 & ~umask_);
    // A folder moved to another one must be writable (its ".." changes): a mode without
    // the owner's write is given once it is in place.
    const bool later = !asRoot_ && (mode & S_IWUSR) == 0;
    // E.g. a listed mode 0555 without root: the folder is set to 0755 now, moved, then set to
    // 0555.
    if (::fchmod(fd.get(), later ? mode | S_IWUSR : mode) != 0) {
        return Failure{Cause::SaveTarget, folder_, errno};
    }
    // Moves the top folder out of the temporary one straight into the new name in place_.
    if (::renameat2(root_.get(), top_.c_str(), place_.get(), folderName_.c_str(),
                    RENAME_NOREPLACE) != 0) {
        return Failure{errno == EEXIST ? Cause::TargetAppeared : Cause::SaveTarget, folder_, errno};
    }
    // Set right after the move, so a later failure here does not remove what is already in place.
    committed_ = true;
    // Every entry was under top_, so the temporary folder is empty now and only it is removed.
    RemoveTemporary(); // empty now
    // fd still refers to the moved folder, so mode and times reach it under its new name.
    if (later && ::fchmod(fd.get(), mode) != 0) {
        return Failure{Cause::SaveTarget, folder_, errno};
    }
    // An unlisted top folder keeps the times it got while its contents were written.
    if (own != nullptr) {
        const timespec times[2] = {{static_cast<time_t>(own->seconds), own->nanoseconds},
                                   {static_cast<time_t>(own->seconds), own->nanoseconds}};
        ::futimens(fd.get(), times);
    }
    return std::nullopt;
}

} // namespace CryptMod::archive

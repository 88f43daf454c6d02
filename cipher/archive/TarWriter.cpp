/*
 * Packs a folder into a GNU tar stream through libarchive, handing the bytes to a sink via
 * WriterAccess::Write. Pack() sets up the writer, opens the folder and walks it depth first with
 * PackFolder and PackEntry, opening each level relative to its parent's descriptor without
 * following links and sorting names so the archive repeats. Stored names begin with the folder's
 * own last name, and names and links are checked as they will stand once unpacked; sockets are
 * skipped into leftOut_ and other special files refused. Regular files pass a link resolver so
 * each file is stored once, and WriteContent reports progress and refuses files that changed while
 * read.
 */
#include "cipher/archive/TarWriter.h"

#include "cipher/archive/EntryCheck.h"
#include "cipher/archive/FileHandle.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace CryptMod::archive {
namespace {

// Blocks handed to the sink: large enough for few calls, a multiple of tar's 10240-byte
// record, which also pads the end of the stream as tar does.
constexpr int StreamBlock = 100 * 10240;
// The last block is padded only to a whole record, so the stream ends on a 10240-byte boundary
// rather than on a full stream block.
constexpr int Record = 10240;
// The read buffer's size; it is allocated once per writer.
constexpr std::size_t ReadSize = 1024 * 1024;

using EntryPointer = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// The names in a folder, sorted so that the same folder makes the same archive.
bool ListFolder(int fd, std::vector<std::string>& names, int& error) {
    // Listing works on a duplicate, since closedir closes the descriptor fdopendir took and the
    // caller's fd must stay open.
    const int copy = ::dup(fd);
    if (copy < 0) {
        error = errno;
        return false;
    }
    // If fdopendir fails, the copy is closed here; on success closedir closes it.
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        error = errno;
        ::close(copy);
        return false;
    }
    // readdir returns null both at the end and on error, so errno is cleared before each call and
    // read after the loop.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    error = errno;
    ::closedir(dir);
    // Byte order: "B" sorts before "a".
    std::sort(names.begin(), names.end());
    return error == 0;
}

// Mode, owner, size and times come from stat; for anything but a regular file the size is set to
// 0, so no content follows the header.
void Describe(archive_entry* entry, const std::string& name, const struct stat& info) {
    archive_entry_copy_pathname(entry, name.c_str());
    archive_entry_copy_stat(entry, &info);
    if (!S_ISREG(info.st_mode)) {
        archive_entry_set_size(entry, 0);
    }
}

} // namespace

// self is the TarWriter given to archive_write_open2; a sink failure is kept so LibraryFailure
// reports it instead of libarchive's error.
struct WriterAccess {
    static la_ssize_t Write(::archive*, void* self, const void* data, std::size_t size) {
        auto& writer = *static_cast<TarWriter*>(self);
        if (auto failure = writer.sink_(static_cast<const char*>(data), size)) {
            writer.sinkFailure_ = std::move(failure);
            return -1;
        }
        return static_cast<la_ssize_t>(size);
    }
};

// Totals the sizes of regular files under the folder without following links; folders that cannot
// be read are skipped, and an iteration error ends the count with what was summed so far.
std::uint64_t ContentSize(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    std::set<std::pair<dev_t, ino_t>> linked; // files of several names count once
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_nlink < 2 || linked.insert({info.st_dev, info.st_ino}).second)) {
            total += static_cast<std::uint64_t>(info.st_size);
        }
    }
    return total;
}

// E.g. "/data/photos/" gives "photos"; "/" has no last name and gives "root".
std::filesystem::path StoredName(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(folder, ec).lexically_normal();
    if (!whole.has_filename()) {
        whole = whole.parent_path();
    }
    const std::filesystem::path name = whole.filename();
    return name.empty() ? std::filesystem::path("root") : name;
}

// The buffer is left uninitialised, since every byte used is read into it first.
TarWriter::TarWriter(ArchiveSink sink)
    : sink_(std::move(sink)), buffer_(std::make_unique_for_overwrite<char[]>(ReadSize)) {}

// Frees only what Pack created.
TarWriter::~TarWriter() {
    if (links_ != nullptr) {
        archive_entry_linkresolver_free(links_);
    }
    if (archive_ != nullptr) {
        archive_write_free(archive_);
    }
}

// A libarchive error number of zero or below becomes EIO.
Fault TarWriter::LibraryFailure(const std::filesystem::path& path) {
    if (sinkFailure_) {
        return sinkFailure_;
    }
    const int error = archive_errno(archive_);
    return Failure{Cause::ReadSource, path, error > 0 ? error : EIO};
}

Fault TarWriter::Pack(const std::filesystem::path& folder, ProgressPacer& pacer) {
    pacer_ = &pacer;
    folder_ = folder;
    // Each call starts with an empty leftOut_; the writer and the link resolver are created here.
    leftOut_.clear();
    archive_ = archive_write_new();
    links_ = archive_entry_linkresolver_new();
    if (archive_ == nullptr || links_ == nullptr) {
        return Failure{Cause::ReadSource, folder, ENOMEM};
    }
    // The link resolver's strategy matches the output format; with it, a later name of a file
    // already stored is written as a hard link entry without data.
    archive_entry_linkresolver_set_strategy(links_, ARCHIVE_FORMAT_TAR_GNUTAR);
    if (archive_write_set_format_gnutar(archive_) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(archive_, StreamBlock) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(archive_, Record) != ARCHIVE_OK ||
        archive_write_open2(archive_, this, nullptr, &WriterAccess::Write, nullptr, nullptr) !=
            ARCHIVE_OK) {
        return LibraryFailure(folder);
    }
    const FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return Failure{Cause::OpenSource, folder, errno};
    }
    // The top folder is stored under its own name, so the archive holds "NAME/..." and unpacks as
    // one top folder.
    if (auto failure = PackFolder(fd.get(), folder, StoredName(folder).string())) {
        return failure;
    }
    // Closing writes the end marker and pads the last block, so the sink gets the final bytes only
    // here.
    if (archive_write_close(archive_) != ARCHIVE_OK) {
        return LibraryFailure(folder);
    }
    return std::nullopt;
}

Fault TarWriter::PackFolder(int fd, const std::filesystem::path& path, const std::string& name) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Failure{Cause::ReadSource, path, errno};
    }
    // Folder names carry a trailing slash, as tar stores them.
    if (auto refused = CheckStoredName(name + "/")) {
        return refused;
    }
    const EntryPointer entry(archive_entry_new(), &archive_entry_free);
    Describe(entry.get(), name + "/", info);
    // ARCHIVE_WARN is let through; ARCHIVE_FAILED and ARCHIVE_FATAL are below it.
    if (archive_write_header(archive_, entry.get()) < ARCHIVE_WARN) {
        return LibraryFailure(path);
    }
    std::vector<std::string> names;
    int error = 0;
    // The whole listing is read before any child is packed.
    if (!ListFolder(fd, names, error)) {
        return Failure{Cause::ReadSource, path, error};
    }
    for (const std::string& child : names) {
        if (auto failure = PackEntry(fd, path, name, child)) {
            return failure;
        }
    }
    return std::nullopt;
}

Fault TarWriter::PackEntry(int folderFd, const std::filesystem::path& folderPath,
                           const std::string& folderName, const std::string& child) {
    const std::filesystem::path path = folderPath / child;
    const std::string name = folderName + "/" + child;
    struct stat info {};
    // Looked at without following, so a link is stored as a link.
    if (::fstatat(folderFd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Failure{Cause::ReadSource, path, errno};
    }
    // Sockets are skipped and recorded in leftOut_ instead of failing the pack.
    if (S_ISSOCK(info.st_mode)) {
        leftOut_.push_back(path);
        return std::nullopt;
    }
    // A subfolder's name is checked in PackFolder with its trailing slash, so it skips the check
    // below.
    if (S_ISDIR(info.st_mode)) {
        const FileHandle fd(
            ::openat(folderFd, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            return Failure{Cause::OpenSource, path, errno};
        }
        return PackFolder(fd.get(), path, name);
    }
    if (auto refused = CheckStoredName(name)) {
        return refused;
    }
    if (S_ISLNK(info.st_mode)) {
        // One byte beyond PATH_MAX, so a target that fills the buffer counts as too long.
        std::string target(PATH_MAX + 1, '\0');
        const ssize_t got = ::readlinkat(folderFd, child.c_str(), target.data(), target.size());
        if (got < 0 || static_cast<std::size_t>(got) >= target.size()) {
            return Failure{Cause::ReadSource, path, got < 0 ? errno : ENAMETOOLONG};
        }
        target.resize(static_cast<std::size_t>(got));
        if (auto refused = CheckStoredLink(name, path, target)) {
            return refused;
        }
        const EntryPointer entry(archive_entry_new(), &archive_entry_free);
        Describe(entry.get(), name, info);
        archive_entry_copy_symlink(entry.get(), target.c_str());
        return archive_write_header(archive_, entry.get()) < ARCHIVE_WARN ? LibraryFailure(path)
                                                                          : std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure{Cause::FolderSpecialFile, path};
    }
    // Without waiting: what is opened may have become a FIFO since the look above.
    const FileHandle fd(
        ::openat(folderFd, child.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return Failure{Cause::OpenSource, path, errno};
    }
    // What was opened is what is described.
    if (::fstat(fd.get(), &info) != 0) {
        return Failure{Cause::ReadSource, path, errno};
    }
    // The opened file is checked again, as the name may now refer to something else.
    if (!S_ISREG(info.st_mode)) {
        return Failure{Cause::FolderSpecialFile, path};
    }
    // archive_entry_linkify may replace entry and hand back a spare; both are owned from here and
    // freed on return.
    archive_entry* entry = archive_entry_new();
    archive_entry* spare = nullptr;
    Describe(entry, name, info);
    archive_entry_linkify(links_, &entry, &spare);
    const EntryPointer owned(entry, &archive_entry_free);
    const EntryPointer spareOwned(spare, &archive_entry_free);
    if (archive_write_header(archive_, entry) < ARCHIVE_WARN) {
        return LibraryFailure(path);
    }
    // A further name of a file already stored is a link to it, without content.
    if (archive_entry_hardlink(entry) != nullptr) {
        return std::nullopt;
    }
    return WriteContent(fd.get(), path, info);
}

// Only a name too long for the archive is refused here; other causes from CheckEntryName are not
// reported by this check.
Fault TarWriter::CheckStoredName(const std::string& name) const {
    std::vector<std::string> components;
    const auto refused = CheckEntryName(name, components);
    if (refused && *refused == Cause::ArchiveNameTooLong) {
        return Failure{Cause::FolderNameTooLong, folder_, 0, 0, ShortEntryName(name)};
    }
    return std::nullopt;
}

Fault TarWriter::CheckStoredLink(const std::string& name, const std::filesystem::path& path,
                                 const std::string& target) const {
    // Checked as the link stands once unpacked: the packed folder is the new folder, so
    // a link that leads out of it leads out of the new one.
    std::vector<std::string> components;
    // The first component, the folder's own name, is dropped: "photos/a/l" is checked as "a/l",
    // since photos becomes the new folder.
    CheckEntryName(name, components);
    if (!components.empty()) {
        components.erase(components.begin());
    }
    const auto refused = CheckLinkTarget(components, target);
    if (!refused) {
        return std::nullopt;
    }
    // A link that climbs back above its start is told apart from one that leads outside.
    return Failure{*refused == Cause::ArchiveLinkClimbsBack ? Cause::FolderLinkClimbsBack
                                                            : Cause::FolderLinkOutside,
                   path, 0, 0, ShortEntryName(target)};
}

// Reads the file to the size its header gave, then makes sure that was all of it and that
// it did not change meanwhile: its header is written, so it can no longer be stored whole.
Fault TarWriter::WriteContent(int fd, const std::filesystem::path& path,
                              const struct stat& described) {
    // Exactly st_size bytes are read; a file that ends early is refused, since the header already
    // gave that size.
    auto left = static_cast<std::uint64_t>(described.st_size);
    while (left > 0) {
        const ssize_t got = ::read(
            fd, buffer_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, ReadSize)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure{Cause::ReadSource, path, errno};
        }
        if (got == 0) {
            return Failure{Cause::FolderFileShrank, path};
        }
        if (archive_write_data(archive_, buffer_.get(), static_cast<std::size_t>(got)) < 0) {
            return LibraryFailure(path);
        }
        left -= static_cast<std::uint64_t>(got);
        // done_ adds up across all files for the pacer; false from Advance stops the pack.
        done_ += static_cast<std::uint64_t>(got);
        if (!pacer_->Advance(done_)) {
            return Failure{Cause::Stopped};
        }
    }
    // One more byte read past the expected size shows growth even where fstat below shows none.
    char more = 0;
    ssize_t beyond = 0;
    do {
        beyond = ::read(fd, &more, 1);
    } while (beyond < 0 && errno == EINTR);
    if (beyond < 0) {
        return Failure{Cause::ReadSource, path, errno};
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) {
        return Failure{Cause::ReadSource, path, errno};
    }
    if (beyond > 0 || after.st_size > described.st_size) {
        return Failure{Cause::FolderFileGrew, path};
    }
    if (after.st_size < described.st_size) {
        return Failure{Cause::FolderFileShrank, path};
    }
    // Equal sizes with a new modification time mean the content may differ from what was stored.
    if (after.st_mtim.tv_sec != described.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != described.st_mtim.tv_nsec) {
        return Failure{Cause::FolderFileChanged, path};
    }
    return std::nullopt;
}

} // namespace CryptMod::archive

// The reading side: a tar stream pulled block by block through libarchive and unpacked
// into a hidden temporary folder beside the new folder, each entry checked
// (EntryCheck.h) before it is written; Commit() renames the temporary folder into place.
// An archive whose entries all sit in one top folder (a packed folder, "NAME/...") is
// not nested twice: that folder takes the new folder's place, with its mode and times,
// so its contents are what the new folder holds; a link is then checked as it stands
// there too. Any other archive (several top entries, one top file) is unpacked as it is.
// The archive is read once: the entries go in as stored, and the top folder is moved
// into place of the temporary one at Commit().
// Nothing is ever written through a link: every folder on an entry's way is opened
// without following links, and files, links and folders are made only where nothing is.
// libarchive's own disk writer (archive_write_disk with its ARCHIVE_EXTRACT_SECURE_*
// flags) is not used: it works through path names relative to the process's working
// directory, checked with lstat() before each use, where a process with threads cannot
// change directory and a check can be raced; handles opened with O_NOFOLLOW and
// O_EXCL make the same refusals (no "..", no absolute name, nothing through a link)
// without a gap between check and use.
#pragma once

#include "cipher/archive/FileHandle.h"
#include "cipher/core/Failure.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct archive;
struct archive_entry;

namespace CryptMod::archive {

// Gives the next bytes of the stream in `block`, valid until the next call; empty at
// the end.
using ArchiveSource = std::function<Fault(std::string_view& block)>;

class TarExtractor {
public:
    // folder: the new folder; source: the file the stream comes from, for messages.
    TarExtractor(std::filesystem::path folder, std::filesystem::path source);
    // Removes the temporary folder unless committed.
    ~TarExtractor();
    TarExtractor(const TarExtractor&) = delete;
    TarExtractor& operator=(const TarExtractor&) = delete;

    // Refuses an existing folder and makes the temporary one.
    Fault Prepare();
    // Unpacks the archive from the stream, up to its end marker.
    Fault Unpack(const ArchiveSource& stream);
    // Gives the folders their modes and times, and the temporary folder (or the one top
    // folder in it) the new folder's name.
    Fault Commit();

private:
    // A folder entry's mode and times, given when everything is unpacked; a folder listed
    // again takes the later listing's, as with tar.
    struct Folder {
        std::string name; // its components joined by "/"
        unsigned mode = 0;
        long long seconds = 0;
        long nanoseconds = 0;
        long long owner = 0;
        long long group = 0;
    };
    friend struct ReaderAccess;

    Fault Entry(::archive* reader, archive_entry* entry);
    // Opens the folder that holds `components`' last one, making missing folders on the
    // way when `make`; ENOTDIR where a link or a file stands in the way. Where it fails,
    // `parent` is the folder it got to and `failedAt` the index of the component it
    // could not open there.
    int OpenParent(const std::vector<std::string>& components, bool make, FileHandle& parent,
                   std::size_t* failedAt = nullptr);
    // Why an entry's folders could not be opened: `error` from OpenParent.
    Failure ParentFailure(const std::vector<std::string>& components, int error,
                          const FileHandle& reached, std::size_t failedAt) const;
    Fault HardLink(const std::vector<std::string>& components, std::string_view target, int parent);
    void RecordFolder(const std::vector<std::string>& components, archive_entry* entry);
    // The archive's first block when no header could be read from it.
    Failure NoFirstHeader() const;
    Fault WriteFile(::archive* reader, archive_entry* entry, int parent, const std::string& last,
                    const std::vector<std::string>& components);
    void SetOwner(int parent, const std::string& name, archive_entry* entry) const;
    Failure Refused(Cause cause, std::string_view name) const;
    Failure WriteFailure(const std::vector<std::string>& components, int error) const;
    void RemoveTemporary();
    // Notes the first component of an entry's name: whether all share one so far.
    void NoteTop(const std::string& first);
    // A link at `components` leading to `target` is checked as it will stand in the new
    // folder should the top folder take its place; the first refusal is kept for Commit().
    void CheckToplessLink(const std::vector<std::string>& components, std::string_view target);
    // Whether every entry sits in the one top folder top_, a folder.
    bool OneTopFolder() const;
    // Moves the one top folder into place and gives it its own mode and times.
    Fault CommitTopFolder();

    std::filesystem::path folder_;
    std::filesystem::path source_;
    FileHandle place_; // the folder the new one goes into
    FileHandle root_;  // the temporary folder
    std::string folderName_;
    std::string temporaryName_;
    std::vector<Folder> folders_;
    std::map<std::string, std::size_t> folderIndex_; // folders_ by name
    std::string head_;                               // the stream's first header block
    std::string lastEntry_;
    std::string top_;          // the first component of every entry's name so far
    bool severalTops_ = false; // entries with different first components
    Fault toplessLink_;        // a link that would lead out once the top folder is gone
    const ArchiveSource* stream_ = nullptr;
    Fault streamFailure_;
    bool asRoot_;
    unsigned umask_;
    bool committed_ = false;
};

} // namespace CryptMod::archive

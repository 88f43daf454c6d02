// The writing side of a folder's tar stream: the folder walked without following any
// link, written through libarchive in the GNU tar format that `tar -c` writes, block
// after block into a sink, never into a file of its own.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/run/ProgressPacer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

struct stat;

struct archive;
struct archive_entry_linkresolver;

namespace CryptMod::archive {

// Takes the next bytes of the stream; a failure ends the packing.
using ArchiveSink = std::function<Fault(const char* data, std::size_t size)>;

// The bytes of the regular files below folder, for progress; what cannot be looked at
// counts nothing.
std::uint64_t ContentSize(const std::filesystem::path& folder);

// The name a folder is stored under: its last component ("." and ".." resolved).
std::filesystem::path StoredName(const std::filesystem::path& folder);

class TarWriter {
public:
    explicit TarWriter(ArchiveSink sink);
    ~TarWriter();
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // Writes the folder and everything below it as "NAME/...", and the end of the
    // archive. Sockets are left out, as tar does, and named in LeftOut(); a FIFO or a
    // device fails the packing (unpacking refuses them), and so does a name unpacking
    // would refuse (CheckEntryName) and a symbolic link it would refuse (CheckLinkTarget).
    // An entry that vanishes while the walk goes on fails
    // the packing, naming it: the archive would silently lack it; so does a file that
    // grows, shrinks or changes while it is read: the archive would hold it cut short or
    // half old.
    // `pacer` counts the bytes of the files read; its stop ends the packing.
    Fault Pack(const std::filesystem::path& folder, ProgressPacer& pacer);

    // The entries Pack left out (sockets), in the order met.
    const std::vector<std::filesystem::path>& LeftOut() const { return leftOut_; }

private:
    Fault PackFolder(int fd, const std::filesystem::path& path, const std::string& name);
    Fault PackEntry(int folderFd, const std::filesystem::path& folderPath,
                    const std::string& folderName, const std::string& entry);
    Fault WriteContent(int fd, const std::filesystem::path& path, const struct stat& described);
    // Refuses a name that could not be unpacked.
    Fault CheckStoredName(const std::string& name) const;
    // Refuses a symbolic link unpacking would refuse (CheckLinkTarget).
    Fault CheckStoredLink(const std::string& name, const std::filesystem::path& path,
                          const std::string& target) const;
    Fault LibraryFailure(const std::filesystem::path& path);

    friend struct WriterAccess;

    ArchiveSink sink_;
    Fault sinkFailure_;
    ::archive* archive_ = nullptr;
    archive_entry_linkresolver* links_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    ProgressPacer* pacer_ = nullptr;
    std::uint64_t done_ = 0;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> leftOut_;
};

} // namespace CryptMod::archive

// A folder as one encrypted file: packed as a tar stream (no copy of the folder is made
// anywhere) and encrypted in the age format; and back: an age file whose content is a
// tar archive unpacked into a new folder.
//
// Unpacking checks every entry before it is written: no absolute name, no "..", no name
// that goes through a link or a file, none longer than the system takes, no link that
// leads outside the folder, no hard link to a folder or to what no earlier entry made, no
// device, FIFO or other special file, no name twice; each refusal names the entry and its
// own cause. Packing refuses up front, with the same cause, what unpacking would refuse
// (archive/EntryCheck.h), so that what is packed here unpacks here. Everything goes into a hidden
// temporary folder beside the new one ".NAME.velmora-XXXXXX", renamed into place only when the
// whole archive is unpacked and the whole file authenticated: a damaged or hostile archive, a full
// disk or a stop leave nothing behind. Permissions are kept (setuid and setgid only for root),
// owners only for root, as tar does.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/run/FileCipher.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace CryptMod {

// Packs `folder` under its own name (entries "NAME/...", symbolic links stored as links)
// and encrypts the stream in the age format to target (options.format is not looked
// at), as safely as EncryptFile: a temporary file replaces the target only on success.
// Progress counts the bytes of the folder's files. A file that grows, shrinks or changes
// while it is packed fails the run. Entries that cannot be stored (sockets) are left out
// and, when the run succeeds, named in `leftOut` where it is given.
Result EncryptFolder(const std::filesystem::path& folder, const std::filesystem::path& target,
                     std::string_view password, ProgressReporter& progress,
                     const EncryptOptions& options,
                     std::vector<std::filesystem::path>* leftOut = nullptr);

// Decrypts an age file whose content is a tar archive and unpacks the entries as stored
// into the new folder `folder`, which must not exist (UnpackNotAge for a source in another
// format: only an age file holds an archive). Progress counts the source's bytes.
Result DecryptToFolder(const std::filesystem::path& source, const std::filesystem::path& folder,
                       std::string_view password, ProgressReporter& progress,
                       const DecryptOptions& options);

// Unpacks a plain tar file (one decrypted before) the same way.
Result UnpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                     ProgressReporter& progress);

// Whether the first bytes of a content are a tar archive's: a first header block of 512
// bytes whose checksum is right.
bool LooksLikeTar(std::string_view firstBytes);

// LooksLikeTar for the first bytes of a file; false when it cannot be read.
bool IsTarFile(const std::filesystem::path& path);

} // namespace CryptMod

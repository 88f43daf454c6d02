// Why an operation of the engine failed: the cause and what its message needs (the
// file, the system's error number, a position). FailureText.h gives the words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace CryptMod {

enum class Cause {
    // The files themselves: the password is not to blame.
    OpenSource,       // cannot open the source for reading
    ReadSource,       // reading the source failed part-way
    SourceIsDir,      // the source is a folder
    FolderNeedsAge,   // a folder to encrypt in the digit-line format, which holds one file
    CreateTarget,     // cannot create the target (folder missing, no access, ...)
    WriteTarget,      // writing failed (disk full, size limit, I/O error)
    SaveTarget,       // putting the finished target in place failed
    TargetIsDir,      // the target is a folder
    TargetNotAFile,   // the target is a socket, a block device or the like
    TargetExists,     // the target exists and there is no leave to replace it
    TargetAppeared,   // the target appeared during the run, which had no leave to replace it
    BinaryToTerminal, // binary age output would go to a terminal
    SameFile,         // source and target are one file
    TargetIsKeyFile,  // the target is the password, identity or recipients file of the run
    DanglingTarget,   // the target is a symbolic link to nothing: never written through
    SourceIsKeyFile,  // a password, identity or recipients file is the source itself
    InputClosed,      // "-" names standard input, which the caller closed
    OutputClosed,     // "-" names standard output, which the caller closed
    TruncatedLine,    // the encrypted file ends inside a line
    SourceChanged,    // the source got shorter while it was read
    // A job of several sources, or of one into a folder: known before anything runs.
    DuplicateTarget,    // sources `other` and `path` have one result, `text`
    TargetIsSource,     // the result `path` would replace `other`, a source of the same job
    InputTwice,         // a stream that reads once (standard input, a FIFO) is named twice: `path`
    IntoMissing,        // the folder for the results, `path`, is not there
    IntoNotFolder,      // `path`, named as the folder for the results, is no folder
    IntoUnreachable,    // the folder for the results cannot be looked at (`error`)
    UnpackFolderExists, // the new folder to unpack into, `path`, is there already
    // The password.
    EmptyPassword,
    PasswordChar,     // a character outside Windows-1251; position in `position`
    PasswordTooLong,  // more than LongestPassword bytes: refused, never cut
    PasswordNul,      // a NUL character, which no terminal or file line can carry
    PasswordFileOpen, // the password file cannot be opened ("-": standard input)
    PasswordFileRead, // reading it failed
    // The content of the encrypted file.
    NotDigitLine,  // a line that is not 7 to 9 characters of "0" and "1"
    WrongPassword, // a digit line that no byte encrypts to under this password
    // Writing the age format.
    AgeRecipient,       // recipient number `position` is not an "age1..." key
    AgeWorkFactorRange, // the scrypt work factor to write is outside the allowed range
    AgeScryptFailed,    // scrypt could not run (memory)
    AgeCipherFailed,    // the cipher library failed on a chunk (memory)
    // Recipients to write the age format to.
    RecipientSecretKey,     // a secret key where a public one belongs; line `position` of a file
    RecipientNotKey,        // not an "age1..." key; line `position` of a file
    RecipientLowOrder,      // an "age1..." key that gives no shared secret (a low-order point)
    RecipientPlugin,        // a key for the age plugin named `text`, which is not supported
    RecipientsFileOpen,     // the recipients file cannot be opened
    RecipientsFileRead,     // reading the recipients file failed
    RecipientsFileTooLarge, // far larger than any list of keys
    RecipientsFileEmpty,    // no recipient in the file
    RecipientSshKey,        // an "ssh-ed25519"/"ssh-rsa" line whose key is damaged
    RecipientSshType,       // an SSH key of type `text` the age format has no recipient for
    RecipientRsaSize,       // an "ssh-rsa" key of `text` bits, fewer than 2048
    RecipientSshPrivateKey, // an SSH private key where a public one belongs (never echoed)
    RecipientSshOptions,    // an authorized_keys line with options before the key's type
    // A new key file.
    KeyFileExists, // the file to write the new key to exists
    KeyFileCreate, // it cannot be created
    KeyFileWrite,  // writing it failed
    KeyNotShown,   // its public key could not be shown, so the new file was removed
    // Keys for reading the age format.
    IdentityFile,             // the identity file cannot be read
    IdentityFormat,           // line `position` of the identity file is not a key (0: no key in it)
    IdentityPlugin,           // line `position` is a key for the age plugin named `text`
    IdentityPassphraseWrong,  // the passphrase does not open the protected identity file
    IdentityProtectedDamaged, // a protected identity file that is no readable age file
    IdentitySshKey,           // an SSH private key file that cannot be read (damaged)
    IdentitySshType,          // an SSH private key of type `text` that age has no use for
    IdentitySshCipher,        // a protected OpenSSH key whose cipher, `text`, is not read here
    IdentitySshRounds, // a protected OpenSSH key asking `text` bcrypt rounds, above the limit
    IdentitySshPrivateDamaged, // an SSH key whose private part is damaged or not its public one's
    IdentityFileTooLarge,      // an identity file larger than any file of keys is
    // The content of an age file: what the reader found, where.
    NotAgeFile,          // keys were given for a file that is not in the age format
    AgeVersion,          // a version other than age-encryption.org/v1
    AgeHeader,           // the header's lines break the format's rules
    AgeHeaderBase64,     // base64 in the header that is invalid or not canonical
    AgeHeaderCut,        // the file ends inside the header
    AgeHeaderTooLarge,   // a header larger than this program reads (a valid one, perhaps)
    AgeScryptNotAlone,   // a passphrase stanza beside other stanzas
    AgeWorkFactor,       // scrypt work factor `text` (`position`) is above the limit
    AgeZeroSecret,       // an X25519 stanza's share gives an all-zero shared secret
    AgeHeaderMac,        // the header does not match its MAC
    AgeWrongKey,         // the passphrase or no identity opens the file key
    AgeNeedsIdentity,    // a passphrase was given, the file is for keys only
    AgeNeedsPassphrase,  // keys were given, the file is for a passphrase
    AgeNonceCut,         // the file ends inside the payload's nonce (`position` bytes of it)
    AgePayloadCut,       // the file ends before the first chunk
    AgeChunkDamaged,     // chunk `position` fails authentication
    AgeLastChunkDamaged, // the final chunk `position` fails: damaged or cut short
    AgeChunkCut,         // the file ends inside chunk `position`
    AgeLastChunkMissing, // chunk `position` is whole but not last, and nothing follows
    AgeTrailingData,     // data after the last chunk (`position`)
    AgeEmptyLastChunk,   // an empty last chunk (`position`) after others
    AgeArmor,            // line `position` of the armor breaks its rules
    AgeArmorCut,         // the armor has no end line
    AgeStanzaBody,       // a stanza of type `text` whose body is not of its length
    AgeSshStanzaDamaged, // a stanza of type `text` tagged for a key of ours does not open
    UnpackNotAge,        // a file to unpack that is not in the age format: no archive in it
    // Folders packed into a tar archive and archives unpacked into a folder.
    FolderSpecialFile,       // the folder to pack holds `path`, a FIFO or a device
    TargetInsideFolder,      // the target lies inside the folder being packed
    ArchiveNotTar,           // the decrypted content is not a tar archive
    ArchiveDamaged,          // the archive is damaged after entry `text` (empty: at its start)
    ArchiveUnsafeName,       // entry `text` names a place outside the folder, or through a link
    ArchiveUnsafeLink,       // link entry `text` leads outside the folder
    ArchiveSpecialEntry,     // entry `text` is a device, a FIFO or another special file
    ArchiveDuplicate,        // entry `text` names what an earlier entry already made
    ArchiveNameTooLong,      // entry `text`'s name is longer than the system takes (4095 bytes)
    ArchiveNamePartTooLong,  // a component of entry `text`'s name is over 255 bytes
    ArchiveFileAsFolder,     // entry `text` lies below what an earlier entry made a file
    ArchiveHardLinkMissing,  // hard link entry `text` names a file no earlier entry made
    ArchiveHardLinkToFolder, // hard link entry `text` names a folder
    FolderNameTooLong,       // the folder `path` holds `text`, a name too long to unpack
    FolderFileShrank,        // the folder's file `path` got shorter while it was packed
    FolderFileGrew,          // the folder's file `path` got longer while it was packed
    FolderFileChanged,       // the folder's file `path` was changed while it was packed
    ArchiveLinkClimbsBack,   // link entry `text` climbs ("..") after it went down
    FolderLinkOutside,       // the folder's link `path`, to `text`, leads outside the folder
    FolderLinkClimbsBack,    // the folder's link `path`, to `text`, climbs after it went down
    // The user asked the run to stop.
    Stopped,
};

struct Failure {
    Cause cause;
    std::filesystem::path path = {}; // the file concerned, where there is one
    int error = 0;                   // the system's error number, where there is one
    std::uint64_t position = 0;      // 1-based line, password position, chunk or recipient number
    std::string text = {}; // what the file wrote, where it is named: a work factor, a plugin
    std::filesystem::path other = {}; // a second file concerned, where there is one
};

// The two ways a step tells how it went, each named for what its truth means:
// - Fault: set when the step failed, and why; empty when it went well. Read as
//   `if (auto fault = Step()) return fault;`.
// - Result: what a whole operation did (a run, loading keys, making a key): true when it
//   succeeded, else failure() says why; Cause::Stopped when it was asked to stop.
using Fault = std::optional<Failure>;

class Result {
public:
    Result() = default;
    Result(Fault fault) : failure_(std::move(fault)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return !failure_; }
    // Only when it failed.
    const Failure& failure() const { return *failure_; }
    Cause cause() const { return failure_->cause; }
    bool Stopped() const { return failure_ && failure_->cause == Cause::Stopped; }

private:
    Fault failure_;
};

} // namespace CryptMod

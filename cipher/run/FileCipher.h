// One file encrypted or decrypted, in either format: the run a job's item becomes
// (cipher/jobs/RunItem), and what FolderCipher's runs share their tail with.
//
// Encryption writes the format the options choose: digit lines (plain text, one line of
// 7 to 9 digits "0"/"1" per source byte, each followed by CR LF, with no header, length or
// password check; digits/DigitLines.h) or age (age-encryption.org/v1 with a passphrase or
// to recipients' public keys, binary or armored; age/). Decryption recognises the format
// from the file's first bytes.
//
// Both routines stream through the files in large blocks with memory independent of the
// file size, write a regular target through a temporary file that replaces it only when
// the whole run succeeded (run/SafeOutput.h), and report progress to `progress`. They
// show nothing: they return what happened: success, or the failure with its cause, file
// and position (Cause::Stopped when progress asked to stop). text/FailureText.h turns a
// failure into the words shown to the user.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/FileOptions.h"
#include "cipher/core/Formats.h"
#include "cipher/core/IdentityPassphrase.h"
#include "cipher/core/ProgressReporter.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod {

class PasswordTables;
namespace age {
struct IdentitySet;
}

// The input is read this many bytes at a time: system calls stay rare while the
// encrypted output of a block (about eleven times its size) still fits the caches
// that make writing it cheap.
inline constexpr std::size_t BlockSize = 128 * 1024;

// Decryption reads larger blocks: its output is about a tenth of its input, so they
// cost no cache, and system calls and refills of the decode loop become rarer.
inline constexpr std::size_t DecryptBlockSize = 1024 * 1024;

struct EncryptOptions {
    FileFormat format = FileFormat::DigitLines;
    // The rest is for the age format only.
    bool armor = false; // ASCII armor instead of binary
    // "age1..." keys or SSH public keys ("ssh-ed25519 AAAA... [comment]", "ssh-rsa
    // AAAA... [comment]"); empty: the password is the passphrase.
    std::vector<std::string> recipients;
    int workFactor = DefaultWorkFactor; // scrypt's log2(N) for a passphrase
    FileOptions files = {};
    // Digit lines: the tables of the password's codes, built by a caller that runs many
    // files under one password (and wipes them when done); nullptr: the run builds its own.
    const PasswordTables* digitTables = nullptr;
};

struct DecryptOptions {
    // Identity files: "AGE-SECRET-KEY-1..." lines, such files encrypted with a
    // passphrase (binary or armored age), or OpenSSH private keys (ssh-ed25519,
    // ssh-rsa); empty: the password is the passphrase.
    std::vector<std::filesystem::path> identityFiles;
    // Asked for the passphrase of each protected identity file; when empty such a file
    // stops the run (Cause::Stopped). A wrong one fails with IdentityPassphraseWrong.
    AskIdentityPassphrase identityPassphrase = {};
    FileOptions files = {};
    // As EncryptOptions::digitTables, for digit lines.
    const PasswordTables* digitTables = nullptr;
    // Identities unlocked once for a job's runs (Keys.h): used instead of identityFiles,
    // copied by each run, which wipes its copy.
    const age::IdentitySet* identities = nullptr;

    bool WithKeys() const { return identities != nullptr || !identityFiles.empty(); }
};

// The identities a decryption opens an age file with: those unlocked before, else those
// of its identity files, read now.
Fault DecryptIdentities(const DecryptOptions& options, age::IdentitySet& identities,
                        ProgressReporter& progress);

// password is UTF-8. The digit-line format uses its characters through their
// Windows-1251 codes; the age format uses its bytes as they are. It may be empty only
// when age recipients are given.
Result EncryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                   std::string_view password, ProgressReporter& progress,
                   const EncryptOptions& options = {});

// Detects the source's format by itself (binary age, armored age, else digit lines).
// Digit lines: accepts CR LF, LF and lone CR line ends (none after the last line) and
// skips empty lines without using up a password character. A line that is not a digit
// line, or that no byte encrypts to under the password, fails the run. Age: identity
// files given mean the source must be an age file; without them the password is the
// passphrase. Nothing of the payload is written before the header's MAC is checked.
Result DecryptFile(const std::filesystem::path& sourcePath, const std::filesystem::path& targetPath,
                   std::string_view password, ProgressReporter& progress,
                   const DecryptOptions& options = {});

} // namespace CryptMod

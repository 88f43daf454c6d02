// A job: everything a run needs to know, gathered by a face (the wizard's pages, the
// command line) and handed to the engine, which checks it (Preflight.h), unlocks its keys
// (Keys.h) and runs it (RunJob.h). The faces include this folder, cipher/core/ and
// cipher/text/ only.
#pragma once

#include "cipher/core/Formats.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CryptMod {

// What becomes of a result that is there already.
enum class ExistingResults {
    Refuse,     // kept: its item fails (Cause::TargetExists), said before anything is asked
    Replace,    // replaced as a whole once the run has succeeded (--force)
    AsAnswered, // as Job::answers says; one not asked about (it appeared since) is kept
};

struct Job {
    Operation operation = Operation::Encrypt;
    // What to encrypt or decrypt: files, or (encrypting, age format) folders packed as tar.
    std::vector<std::filesystem::path> sources;
    // Where the result goes when there is one source and no `into`: a file, or with
    // `unpack` the new folder the archive's entries go into.
    std::filesystem::path target;
    // A folder that takes each source's result under a name made from the source's
    // (ResultName.h), for one source or several.
    std::optional<std::filesystem::path> into;
    // Decrypting one source: the tar archive it holds is unpacked into the new folder
    // `target`.
    bool unpack = false;

    // Encrypting.
    FileFormat format = FileFormat::DigitLines;
    bool armor = false;                                 // age: ASCII armor
    int workFactor = DefaultWorkFactor;                 // age with a passphrase
    std::vector<std::string> recipients;                // age: public keys, as typed
    std::vector<std::filesystem::path> recipientsFiles; // age: files of public keys
    // age: identity files whose own public keys are recipients too ("also for me").
    std::vector<std::filesystem::path> ownKeyFiles;

    // Decrypting: identity files (age keys, protected ones, SSH private keys). A source
    // that opens only with keys takes them; every other one takes the password.
    std::vector<std::filesystem::path> identityFiles;

    // The file the password was read from, where it came from one: like the key files it
    // plays no other part in the job (never a source, never a result).
    std::optional<std::filesystem::path> passwordFile;

    ExistingResults existing = ExistingResults::Refuse;
    // With AsAnswered: the results asked about (as Preflight names them), true to replace.
    std::map<std::filesystem::path, bool> answers;

    // The command line's convention: "-" names standard input as a source or key file and
    // standard output as the target; elsewhere "-" is a file name like any other.
    bool dashIsStandardStream = false;
    // Standard streams the caller closed: "-" naming one of them is refused.
    bool standardInputClosed = false;
    bool standardOutputClosed = false;

    bool Encrypting() const { return operation == Operation::Encrypt; }
    // Encrypting to public keys rather than with a password.
    bool ToKeys() const {
        return Encrypting() && format == FileFormat::Age &&
               !(recipients.empty() && recipientsFiles.empty() && ownKeyFiles.empty());
    }
};

} // namespace CryptMod

// Why a whole-file run failed, and the short Russian description shown to the user
// after the operation's own sentence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace CryptMod {

enum class Cause {
    // The files themselves: the password is not to blame.
    OpenSource,      // cannot open the source for reading
    ReadSource,      // reading the source failed part-way
    SourceIsDir,     // the source is a folder
    CreateTarget,    // cannot create the target (folder missing, no access, ...)
    WriteTarget,     // writing failed (disk full, size limit, I/O error)
    SaveTarget,      // putting the finished target in place failed
    TargetIsDir,     // the target is a folder
    TargetName,      // the target's name cannot be used
    LongNameReplace, // an existing target's name is too long to replace safely
    SameFile,        // source and target are one file
    TruncatedLine,   // the encrypted file ends inside a line
    // The password.
    EmptyPassword,
    PasswordChar, // a character outside Windows-1251; position in `position`
    // The content of the encrypted file.
    NotDigitLine,  // a line that is not 7 to 9 characters of "0" and "1"
    WrongPassword, // a digit line that no byte encrypts to under this password
    // The user asked the run to stop.
    Stopped,
};

struct Failure {
    Cause cause;
    std::filesystem::path path; // the file concerned, where there is one
    int error = 0;              // the system's error number, where there is one
    std::uint64_t position = 0; // 1-based line number, or 1-based password position
};

// The result of a step of a run: nothing, or why it failed.
using Outcome = std::optional<Failure>;

// True for the failures a wrong password or a file that is not an encrypted file
// produce; for these the decryption message asks the user to check the password.
bool IsDecodingFailure(Cause cause);

// A short Russian description of what went wrong, naming the file where one is
// concerned. Never contains the password.
std::string Describe(const Failure& failure);

} // namespace CryptMod

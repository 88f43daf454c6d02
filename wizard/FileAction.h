// What the file manager's action asks the wizard to do with the files it names.
#pragma once

#include <QStringList>

#include <string>

namespace wizard {

enum class FileAction {
    Encrypt, // «Зашифровать в Velmora…»
    Decrypt, // «Расшифровать в Velmora…»
    Unpack,  // «Распаковать в Velmora…»: decrypt a packed folder into a new folder
};

// What the wizard tells when a file's content does not fit the action (a file that is
// not encrypted to decrypt, a file that is no packed folder to unpack); "" when each fits
// or is for the file page to judge (a path that is not there, a folder).
std::string ActionMismatch(FileAction action, const QStringList& paths);

} // namespace wizard

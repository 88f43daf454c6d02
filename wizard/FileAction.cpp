/*
 * Checks whether the content of each file named by the file manager's action suits that action,
 * and returns the message for the first file that does not fit, or an empty string.
 */
#include "FileAction.h"

#include "cipher/jobs/ResultName.h"
#include "cipher/jobs/SourceLook.h"
#include "cipher/text/ShownName.h"
#include "util/NativePath.h"

#include <filesystem>

namespace wizard {

std::string ActionMismatch(FileAction action, const QStringList& paths) {
    for (const QString& path : paths) {
        const std::filesystem::path native = util::ToNativePath(path);
        std::error_code ec;
        // Only a regular file is looked into: what is not there, or not a file, the file
        // page's own checks tell.
        if (action == FileAction::Encrypt || !std::filesystem::is_regular_file(native, ec)) {
            continue;
        }
        const std::string name = "«" + CryptMod::ShownName(native.filename()) + "»";
        if (!CryptMod::LooksEncrypted(native)) {
            return "Файл " + name +
                   " не зашифрован: расшифровывать в нем нечего. Чтобы зашифровать его, "
                   "нажмите \"Назад\" и выберите \"Зашифровать файл\".";
        }
        // Unpack must pass both checks in turn: a file that is not encrypted gets the decrypt
        // message first, not the packed-folder one.
        if (action == FileAction::Unpack && !CryptMod::NamesPackedFolder(native)) {
            return "Файл " + name +
                   " не упакованная папка (такие файлы оканчиваются на .tar.age): его "
                   "можно только расшифровать в файл.";
        }
    }
    return {};
}

} // namespace wizard

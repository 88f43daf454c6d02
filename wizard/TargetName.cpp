/*
 * Turns the user's paths into proposed targets. Each function converts a QString to a native path,
 * lets the engine's naming functions apply the naming rules, and converts the result back.
 */
#include "TargetName.h"

#include "cipher/jobs/ResultName.h"
#include "util/NativePath.h"

#include <QDir>
#include <QFileInfo>

namespace wizard {

QString ProposedTarget(const QString& source, bool encrypt, bool age) {
    // With age false the proposal uses the digit-lines name.
    const std::filesystem::path path = util::ToNativePath(source);
    const std::filesystem::path target =
        encrypt ? CryptMod::EncryptedName(path, age ? CryptMod::FileFormat::Age
                                                    : CryptMod::FileFormat::DigitLines)
                : CryptMod::DecryptedName(path);
    return util::FromNativePath(target);
}

QString ProposedFolder(const QStringList& sources) {
    if (sources.isEmpty()) {
        return {};
    }
    // The first source's containing folder, made absolute against the current folder when the
    // source is relative, with native separators; an empty list gives "".
    return QDir::toNativeSeparators(QFileInfo(sources.constFirst()).absolutePath());
}

QString PackedFolderTarget(const QString& folder) {
    return util::FromNativePath(
        CryptMod::EncryptedName(util::ToNativePath(folder), CryptMod::FileFormat::Age, true));
}

QString ProposedUnpackFolder(const QString& source) {
    return util::FromNativePath(CryptMod::NewUnpackFolder(util::ToNativePath(source)));
}

} // namespace wizard

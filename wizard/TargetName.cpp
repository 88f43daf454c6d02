#include "TargetName.h"

#include <QDir>
#include <QFileInfo>

namespace wizard {
namespace {

const QString PackedSuffix = QStringLiteral(".tar.age");

// path without a trailing separator, so that a folder's name is its last part.
QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 &&
           (path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()))) {
        path.chop(1);
    }
    return path;
}

} // namespace

QString ProposedTarget(const QString& source, bool encrypt, bool age) {
    if (encrypt) {
        return source + (age ? QStringLiteral(".age") : QStringLiteral(".txt"));
    }
    const QString name = QFileInfo(source).fileName();
    for (const QString& suffix : {QStringLiteral(".txt"), QStringLiteral(".age")}) {
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) {
            return source.chopped(suffix.size());
        }
    }
    return source + QStringLiteral(".decrypted");
}

QString ResultInFolder(const QString& source, const QString& folder, bool encrypt, bool age) {
    const QString name = QFileInfo(ProposedTarget(source, encrypt, age)).fileName();
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QString ProposedFolder(const QStringList& sources) {
    if (sources.isEmpty()) {
        return {};
    }
    return QDir::toNativeSeparators(QFileInfo(sources.constFirst()).absolutePath());
}

QString PackedFolderTarget(const QString& folder) {
    return WithoutTrailingSeparator(folder) + PackedSuffix;
}

bool NamesPackedFolder(const QString& source) {
    const QString name = QFileInfo(source).fileName();
    return name.size() > PackedSuffix.size() && name.endsWith(PackedSuffix, Qt::CaseInsensitive);
}

QString ProposedUnpackFolder(const QString& source) {
    const QString name = QFileInfo(source).fileName();
    for (const QString& suffix : {PackedSuffix, QStringLiteral(".tar")}) {
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) {
            return source.chopped(suffix.size());
        }
    }
    return source + QStringLiteral(".unpacked");
}

} // namespace wizard

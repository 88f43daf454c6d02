#include "TargetName.h"

#include <QFileInfo>

namespace wizard {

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

} // namespace wizard

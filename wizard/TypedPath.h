// A path as the user types it becomes the path used.
#pragma once

#include <QDir>
#include <QString>

namespace wizard {

// "~" and "~/..." name the home folder, as in a shell; anything else stays as typed.
inline QString ExpandTypedHome(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

} // namespace wizard

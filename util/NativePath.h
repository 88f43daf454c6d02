// File names between Qt's strings and the system's own form: bytes on Unix, wide
// characters on Windows.
#pragma once

#include "cipher/text/ShownName.h"

#include <QFile>
#include <QString>

#include <filesystem>

namespace util {

inline std::filesystem::path ToNativePath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

inline QString FromNativePath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// A file name as the wizard shows it in text, not in a box to edit: one line, every
// control character, invalid byte or reordering mark written out as messages write it
// (text/ShownName.h).
inline QString ShownPath(const std::filesystem::path& path) {
    return QString::fromStdString(CryptMod::ShownName(path));
}

inline QString ShownPath(const QString& path) {
    return ShownPath(ToNativePath(path));
}

} // namespace util

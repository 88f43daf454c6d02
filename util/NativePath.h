// File names between Qt's strings and the system's own form: bytes on Unix, wide
// characters on Windows.
#pragma once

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

} // namespace util

// The INI lookups over arbitrary text. Besides not crashing, a value found must stand
// in the text.
//
// Input: a section line, a name line, then the file's content.

#include "util/IniLookup.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype first = input.indexOf('\n');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\n', first + 1);
    if (second < 0) {
        return 0;
    }
    const QString section = QString::fromUtf8(input.left(first));
    const QString name = QString::fromUtf8(input.mid(first + 1, second - first - 1));
    QByteArray content = input.mid(second + 1);
    const QString text = QString::fromUtf8(content);

    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    const QString value = Terminal::ReadIniValueIn(buffer, section, name);
    if (!value.isEmpty() && !text.contains(value)) {
        std::abort();
    }
    buffer.seek(0);
    const QString key = Terminal::FindIniKeyByValueIn(buffer, section, name);
    if (!key.isEmpty() && !text.contains(key)) {
        std::abort();
    }
    return 0;
}

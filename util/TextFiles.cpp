/*
 * Reads and writes whole text files, showing the wait cursor during the work and a message box on
 * failure. Reading checks the file with FileExists, then rejoins LineReader's lines with CR LF.
 * Writing goes through QSaveFile, so the target changes only at commit. The cursor is restored
 * before each message.
 */
#include "TextFiles.h"

#include "BusyCursor.h"
#include "FileChecks.h"
#include "LineReader.h"
#include "cipher/text/ErrorText.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <new>

namespace Terminal {
namespace {

void ReportReadFailure() {
    platform::MsgBox("Ошибка при чтении файла. Возможно, он поврежден или слишком большой.",
                     platform::MsgKind::OkExclamation, "Чтение файла");
}

void ReportWriteFailure(const QString& path, int error) {
    platform::MsgBox("Ошибка при записи файла:" + path.toStdString() +
                         ". Возможно, имя неверное или текст слишком большой." +
                         std::string(platform::DoubleBreak) + CryptMod::DescribeError(error) + ".",
                     platform::MsgKind::OkExclamation, "Запись файла");
}

} // namespace

QString ReadTextFile(const QString& path) {
    // FileExists accepts regular files only, so a folder or a missing file gives "" without a
    // message.
    if (path.isEmpty() || !FileExists(path)) {
        return {};
    }
    util::BusyCursor busy;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        busy.Restore();
        ReportReadFailure();
        return {};
    }
    // A file too large for memory throws bad_alloc while text grows, and is reported like any read
    // failure.
    try {
        QByteArray text;
        util::LineReader lines(file);
        while (const auto line = lines.Next()) {
            text += *line;
            text += "\r\n";
        }
        if (lines.failed()) {
            busy.Restore();
            ReportReadFailure();
            return {};
        }
        // The bytes are taken as UTF-8.
        return QString::fromUtf8(text);
    } catch (const std::bad_alloc&) {
        busy.Restore();
        ReportReadFailure();
        return {};
    }
}

void WriteTextFile(const QString& path, const QString& text) {
    util::BusyCursor busy;
    QSaveFile file(path);
    // errno is cleared before each step so that the code reported belongs to that step; it stays 0
    // if the step fails without setting it.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // An empty path is reported as ENOENT, whatever errno holds.
        const int error = path.isEmpty() ? ENOENT : errno;
        busy.Restore();
        ReportWriteFailure(path, error);
        return;
    }
    // Converted once, so that the count written can be compared with the whole content.
    const QByteArray content = text.toUtf8() + "\r\n";
    errno = 0;
    if (file.write(content) != content.size()) {
        const int error = errno;
        // Cancelling drops the unfinished copy; the target keeps its former content.
        file.cancelWriting();
        busy.Restore();
        ReportWriteFailure(path, error);
        return;
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        busy.Restore();
        ReportWriteFailure(path, error);
    }
}

} // namespace Terminal

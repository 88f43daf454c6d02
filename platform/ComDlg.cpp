/*
 * Adapts NUL-separated filter strings and extension hints into FileDialogRequest values for the
 * Dialogs currently installed. Every file routine ends by recording in lastResult whether a path
 * came back, and DialogResult reports that value. The colour routine resets the dialog's custom
 * colours each time, then encodes the chosen colour as a decimal number in text.
 */
#include "ComDlg.h"

#include "Dialogs.h"

#include <QColorDialog>

#include <array>

namespace ComDlg {
namespace {

// Shared by every file routine and overwritten by each one. ShowColorDialog leaves it unchanged.
int lastResult = 0;

// "Все файлы" NUL "*.*" NUL ... becomes Qt's "Все файлы (*)"; several patterns of one
// entry are separated by ";" and become separated by spaces.
QStringList NameFilters(const QString& filter) {
    // Example: "Все файлы\0*.*\0Тексты\0*.txt; *.log\0" splits into four parts. These become "Все
    // файлы (*)" and "Тексты (*.txt *.log)".
    const QStringList parts = filter.split(QChar(u'\0'), Qt::SkipEmptyParts);
    QStringList filters;
    // Parts are taken as description/pattern pairs. A final description with no pattern after it
    // yields no filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // Qt's "*" matches names without a dot, which "*.*" would not.
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

// "txt", ".txt" and "*.txt" name the suffix txt; "*.*", "*" and "" name none.
QString Suffix(const QString& defaultExt) {
    // "*.txt" gives "txt" and ".txt" gives "txt". "*.*" is left as "*", which the check below
    // turns into no suffix.
    QString suffix = defaultExt;
    if (suffix.startsWith(QLatin1String("*."))) {
        suffix.remove(0, 2);
    } else if (suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
}

QString ChooseFile(platform::FileDialogRequest::Purpose purpose, QWidget* owner,
                   const QString& filter, const QString& title, const QString& defaultExt,
                   const QString& initialDir) {
    platform::FileDialogRequest request;
    request.purpose = purpose;
    request.owner = owner;
    request.title = title;
    request.nameFilters = NameFilters(filter);
    request.defaultSuffix = Suffix(defaultExt);
    request.initialDir = initialDir;
    const QString path = platform::CurrentDialogs().ChooseFile(request);
    // Cancelling gives an empty path, so an empty answer counts as cancelled.
    lastResult = path.isEmpty() ? 0 : 1;
    return path;
}

// The custom colours offered beside the basic ones: the program's own palette. Set
// anew for every dialog, so nothing chosen in one call carries over to the next.
constexpr std::array<QRgb, 8> CustomColors = {
    qRgb(192, 192, 255), // header band
    qRgb(255, 224, 192), // peach buttons
    qRgb(192, 255, 192), // green buttons
    qRgb(192, 0, 0),     // dark red
    qRgb(0, 0, 192),     // progress fill
    qRgb(255, 255, 255), // page background
    qRgb(0, 0, 0),       qRgb(128, 128, 128),
};

} // namespace

QString ShowOpenDialog(QWidget* owner, const QString& filter, const QString& title,
                       const QString& defaultExt) {
    return ChooseFile(platform::FileDialogRequest::Purpose::Open, owner, filter, title, defaultExt,
                      {});
}

QString ShowSaveDialog(QWidget* owner, const QString& filter, const QString& title,
                       const QString& defaultExt) {
    return ChooseFile(platform::FileDialogRequest::Purpose::Save, owner, filter, title, defaultExt,
                      {});
}

QString ShowOpenDialogInDir(QWidget* owner, const QString& filter, const QString& title,
                            const QString& defaultExt, const QString& initialDir) {
    return ChooseFile(platform::FileDialogRequest::Purpose::Open, owner, filter, title, defaultExt,
                      initialDir);
}

QString ShowSaveDialogInDir(QWidget* owner, const QString& filter, const QString& title,
                            const QString& defaultExt, const QString& initialDir) {
    return ChooseFile(platform::FileDialogRequest::Purpose::Save, owner, filter, title, defaultExt,
                      initialDir);
}

QStringList ShowOpenFilesDialogInDir(QWidget* owner, const QString& filter, const QString& title,
                                     const QString& initialDir) {
    platform::FileDialogRequest request;
    request.purpose = platform::FileDialogRequest::Purpose::OpenSeveral;
    request.owner = owner;
    request.title = title;
    request.nameFilters = NameFilters(filter);
    request.initialDir = initialDir;
    const QStringList paths = platform::CurrentDialogs().ChooseFiles(request);
    // An empty list, as a cancel gives, records 0.
    lastResult = paths.isEmpty() ? 0 : 1;
    return paths;
}

QString ShowFolderDialogInDir(QWidget* owner, const QString& title, const QString& initialDir) {
    platform::FileDialogRequest request;
    request.purpose = platform::FileDialogRequest::Purpose::Folder;
    request.owner = owner;
    request.title = title;
    request.initialDir = initialDir;
    const QString path = platform::CurrentDialogs().ChooseFile(request);
    lastResult = path.isEmpty() ? 0 : 1;
    return path;
}

QString ShowColorDialog(QWidget* owner) {
    // Every custom slot Qt offers is written: the eight palette entries first, then white in any
    // slot beyond them.
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QRgb color =
            i < static_cast<int>(CustomColors.size()) ? CustomColors[i] : qRgb(255, 255, 255);
        QColorDialog::setCustomColor(i, QColor(color));
    }
    const std::optional<QColor> color = platform::CurrentDialogs().ChooseColor(owner);
    if (!color) {
        return {};
    }
    // Red 255, green 0, blue 128 gives 255 + 128 × 65536 = 8388863, sent as "8388863".
    return QString::number(color->red() + 256 * color->green() + 65536 * color->blue());
}

int DialogResult() {
    return lastResult;
}

} // namespace ComDlg

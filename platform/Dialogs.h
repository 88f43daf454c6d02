// The desktop's dialogs for choosing a file or a colour, behind a seam: the program
// uses Qt's dialogs, tests install Dialogs of their own that answer at once.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace platform {

struct FileDialogRequest {
    // OpenSeveral: one or more existing files; Folder: an existing folder.
    enum class Purpose { Open, Save, OpenSeveral, Folder };
    Purpose purpose = Purpose::Open;
    QWidget* owner = nullptr;
    QString title;
    QStringList nameFilters; // in Qt's form: "Все файлы (*)"
    QString defaultSuffix;   // without a dot; "" for none
    QString initialDir;      // "" for the dialog's own choice
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen path, or "" when the user cancels.
    virtual QString ChooseFile(const FileDialogRequest& request) = 0;
    // The chosen files of an OpenSeveral request, none when the user cancels. Without an
    // override, the one path ChooseFile gives.
    virtual QStringList ChooseFiles(const FileDialogRequest& request) {
        const QString one = ChooseFile(request);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    // The chosen colour, or nothing when the user cancels.
    virtual std::optional<QColor> ChooseColor(QWidget* owner) = 0;
};

// The Dialogs in use: Qt's by default. nullptr restores the default; the caller keeps
// ownership.
void SetDialogs(Dialogs* dialogs);
Dialogs& CurrentDialogs();

// Qt's file dialog set up for a request, as the default Dialogs shows it.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request);

} // namespace platform

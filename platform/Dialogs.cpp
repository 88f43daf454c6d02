/*
 * Implements Dialogs with Qt's modal dialogs and keeps it installed as the default behind a seam.
 * Both file methods build their dialog through MakeFileDialog, so tests and the real dialogs share
 * one setup. Each method returns paths with native separators, or an empty answer when the dialog
 * is not accepted.
 */
#include "Dialogs.h"

#include "Seam.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>

namespace platform {
namespace {

class QtDialogs final : public Dialogs {
public:
    QString ChooseFile(const FileDialogRequest& request) override {
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request);
        // An accepted dialog can still report no selection, and that is treated like a cancel.
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            return {};
        }
        // Qt reports paths with "/". Converting them gives backslashes on Windows.
        return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
    }

    QStringList ChooseFiles(const FileDialogRequest& request) override {
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request);
        if (dialog->exec() != QDialog::Accepted) {
            return {};
        }
        QStringList chosen;
        for (const QString& path : dialog->selectedFiles()) {
            chosen << QDir::toNativeSeparators(path);
        }
        return chosen;
    }

    std::optional<QColor> ChooseColor(QWidget* owner) override {
        // A stack dialog: it is destroyed when the method returns, after the colour has been read.
        QColorDialog dialog(owner);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.selectedColor();
    }
};

// The default Dialogs lives for the whole program, so the seam can always fall back to it.
QtDialogs qtDialogs;
Seam<Dialogs> seam(qtDialogs);

} // namespace

void SetDialogs(Dialogs* dialogs) {
    seam.Install(dialogs);
}

Dialogs& CurrentDialogs() {
    return seam.Current();
}

std::unique_ptr<QFileDialog> MakeFileDialog(const FileDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(request.owner, request.title, request.initialDir);
    // Only Save accepts a name that does not exist yet. Open, OpenSeveral and Folder all open an
    // existing entry.
    const bool saving = request.purpose == FileDialogRequest::Purpose::Save;
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    switch (request.purpose) {
    case FileDialogRequest::Purpose::Save:
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogRequest::Purpose::Open:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Purpose::OpenSeveral:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogRequest::Purpose::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    // The file page asks before an existing target is replaced; the dialog must not ask too.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setNameFilters(request.nameFilters);
    dialog->setDefaultSuffix(request.defaultSuffix);
    // Window-modal blocks only the owner window, and on some desktops the dialog shows as a sheet
    // on it.
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

} // namespace platform

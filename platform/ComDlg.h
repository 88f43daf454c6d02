// Choosing a file to open or to save, or a colour, in the desktop's dialogs.
//
// Filters come as description/pattern pairs separated by NUL characters ("Все файлы"
// NUL "*.*"); "*.*" means every file. Every routine returns "" when the user cancels.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace ComDlg {

QString ShowOpenDialog(QWidget* owner, const QString& filter, const QString& title,
                       const QString& defaultExt);
QString ShowSaveDialog(QWidget* owner, const QString& filter, const QString& title,
                       const QString& defaultExt);
QString ShowOpenDialogInDir(QWidget* owner, const QString& filter, const QString& title,
                            const QString& defaultExt, const QString& initialDir);
QString ShowSaveDialogInDir(QWidget* owner, const QString& filter, const QString& title,
                            const QString& defaultExt, const QString& initialDir);

// One or more existing files; none when the user cancels.
QStringList ShowOpenFilesDialogInDir(QWidget* owner, const QString& filter, const QString& title,
                                     const QString& initialDir);
// An existing folder.
QString ShowFolderDialogInDir(QWidget* owner, const QString& title, const QString& initialDir);

// The chosen colour as a decimal number in text, red + 256 × green + 65536 × blue.
QString ShowColorDialog(QWidget* owner);

// 1 when the last file dialog was confirmed, 0 when it was cancelled.
int DialogResult();

} // namespace ComDlg

// Reaching outside the program's own files: where the desktop's launcher lives, and
// the help page.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace Module {

// The folder of the desktop's "open with the default program" launcher, without a
// trailing separator: the folder of xdg-open found on PATH (on Windows, the Windows
// directory, which holds explorer.exe). "" when there is none.
QString GetWinDir();

// The help page: CryptHlp/index.html below programFolder when it is there (the build
// folder), else ../share/velmora/help/index.html from programFolder when that is there
// (an installed program), else the first, so that its absence is reported.
QString HelpPage(const QString& programFolder);

// Opens the help page through the launcher, or tells the user why it cannot. With a
// section (an id in the page), the page opens there: the launcher is given a file URL
// ending in #section instead of the page's path.
void ShowHelp(const QString& programFolder = QCoreApplication::applicationDirPath(),
              const QString& section = QString());

} // namespace Module

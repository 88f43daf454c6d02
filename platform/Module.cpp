/*
 * Finds the desktop launcher's folder and the help page, then opens that page. ShowHelp gets the
 * page from HelpPage and the launcher folder from GetWinDir, then passes both to
 * platform::OpenWithDefaultProgram; every failure it sees reaches the user through
 * platform::MsgBox.
 */
#include "Module.h"

#include "Launcher.h"
#include "MessageBox.h"
#include "util/FileChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Module {

QString GetWinDir() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH + 1] = {};
    // GetWindowsDirectoryW returns 0 on failure, or the size it needs (above MAX_PATH) when the
    // buffer is short; both cases give "".
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    return length == 0 || length > MAX_PATH
               ? QString()
               : QString::fromWCharArray(buffer, static_cast<int>(length));
#else
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // absolutePath drops the file name, so /usr/bin/xdg-open gives /usr/bin with no trailing
    // separator.
    return launcher.isEmpty() ? QString() : QFileInfo(launcher).absolutePath();
#endif
}

QString HelpPage(const QString& programFolder) {
    QString folder = programFolder;
    // Both separators are checked because QDir::separator() is a backslash on Windows, while the
    // caller may pass either form.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator())) {
        folder += QLatin1Char('/');
    }
    // Beside the program in the build folder; under share/ when installed (bin/ holds
    // nothing but programs).
    const QString beside = folder + QStringLiteral("CryptHlp/index.html");
    // cleanPath folds the "..": /opt/velmora/bin/ gives
    // /opt/velmora/share/velmora/help/index.html.
    const QString installed =
        QDir::cleanPath(folder + QStringLiteral("../share/velmora/help/index.html"));
    // The installed path wins only when the build-folder page is missing and the installed one
    // exists; otherwise beside is returned even if missing, so ShowHelp's check fails on it.
    if (!Terminal::FileExists(beside) && Terminal::FileExists(installed)) {
        return installed;
    }
    return beside;
}

void ShowHelp(const QString& programFolder, const QString& section) {
    const QString page = HelpPage(programFolder);
    const QString launcherDir = GetWinDir();
    if (!Terminal::FileExists(page)) {
        platform::MsgBox("Не удается запустить справочную систему, т.к. необходимый файл "
                         "index.html не найден!",
                         platform::MsgKind::OkCritical);
        return;
    }
    // Without a program that shows web pages the user still learns where the page is.
    const std::string where = std::string(platform::DoubleBreak) +
                              "Справку можно открыть в любом браузере, она в файле:" +
                              std::string(platform::DoubleBreak) +
                              QDir::toNativeSeparators(page).toStdString();
    QString target = page;
    if (!section.isEmpty()) {
        // A plain path cannot carry a fragment, so a section turns the target into a
        // percent-encoded file URL such as …/index.html#keys.
        QUrl url = QUrl::fromLocalFile(page);
        url.setFragment(section);
        target = url.toString(QUrl::FullyEncoded);
    }
    QString error;
    // The lambda shows the no-viewer warning when OpenWithDefaultProgram calls it; a false return
    // shows the returned error in a critical box.
    if (!platform::OpenWithDefaultProgram(launcherDir, target, error, [where] {
            platform::MsgBox("Не найдена программа для просмотра справки." + where,
                             platform::MsgKind::OkExclamation);
        })) {
        platform::MsgBox("Не удается запустить справочную систему!" +
                             std::string(platform::DoubleBreak) + error.toStdString() + where,
                         platform::MsgKind::OkCritical);
    }
}

} // namespace Module

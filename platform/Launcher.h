// Starting other programs: the desktop's "open with the default program" launcher for
// the help page and for a decrypted file.
//
// A program is always started with its arguments passed separately, never through a
// shell or a joined command line, so a path with spaces, quotes or semicolons opens
// exactly that file. Tests install a Launcher of their own to see what would start.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts program without waiting for it. False, with a Russian description in
    // error, when it cannot be started.
    virtual bool Start(const QString& program, const QStringList& arguments, QString& error) = 0;
    // Starts program like Start and calls failed, on the window's thread, should it end
    // with a failure (xdg-open does when no program can open the file). A launcher that
    // cannot watch (the default) never calls it.
    virtual bool StartWatched(const QString& program, const QStringList& arguments, QString& error,
                              std::function<void()> failed) {
        (void)failed;
        return Start(program, arguments, error);
    }
};

// The Launcher in use: by default one that starts real detached processes. nullptr
// restores the default; the caller keeps ownership.
void SetLauncher(Launcher* launcher);
Launcher& CurrentLauncher();

// The launcher program in the folder that GetWinDir answers.
QString DefaultProgramLauncher(const QString& launcherDir);

// Opens file with the program the desktop associates with it, through the launcher in
// launcherDir. False with a Russian description in error when that fails.
bool OpenWithDefaultProgram(const QString& launcherDir, const QString& file, QString& error);
// The same, with failed called should the launcher find no program for the file.
bool OpenWithDefaultProgram(const QString& launcherDir, const QString& file, QString& error,
                            std::function<void()> failed);

} // namespace platform

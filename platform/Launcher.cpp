/*
 * Starts programs by default through QProcess, behind a seam that tests replace. Start launches a
 * detached process and forgets it. StartWatched keeps the process as a child of the application so
 * that a failing exit can be reported. OpenWithDefaultProgram pairs the current Launcher with the
 * platform's opener, explorer.exe or xdg-open, found in launcherDir.
 */
#include "Launcher.h"

#include "Seam.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace platform {
namespace {

class DetachedLauncher final : public Launcher {
public:
    bool Start(const QString& program, const QStringList& arguments, QString& error) override {
        const QFileInfo info(program);
        // Checked first so that a missing or non-executable launcher yields a "не найдена" message
        // rather than a generic start failure.
        if (!info.isFile() || !info.isExecutable()) {
            error = QStringLiteral("программа «%1» не найдена.").arg(program);
            return false;
        }
        if (!QProcess::startDetached(program, arguments)) {
            error = QStringLiteral("не удалось запустить программу «%1».").arg(program);
            return false;
        }
        return true;
    }

    bool StartWatched(const QString& program, const QStringList& arguments, QString& error,
                      std::function<void()> failed) override {
        const QFileInfo info(program);
        if (!info.isFile() || !info.isExecutable()) {
            error = QStringLiteral("программа «%1» не найдена.").arg(program);
            return false;
        }
        // A child of the application, so that its end can be heard; the desktop's
        // launchers hand the file on and end at once.
        auto* process = new QProcess(QCoreApplication::instance());
        // The process deletes itself when it finishes. failed runs only on a crash or a non-zero
        // exit code.
        QObject::connect(process, &QProcess::finished, process,
                         [process, failed](int exitCode, QProcess::ExitStatus status) {
                             process->deleteLater();
                             if ((status != QProcess::NormalExit || exitCode != 0) && failed) {
                                 failed();
                             }
                         });
        // Discards the child's standard output.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        // Blocks until the process has started or failed to start. On failure the process object
        // is deleted here, so the finished handler never runs.
        if (!process->waitForStarted()) {
            delete process;
            error = QStringLiteral("не удалось запустить программу «%1».").arg(program);
            return false;
        }
        return true;
    }
};

DetachedLauncher realLauncher;
Seam<Launcher> seam(realLauncher);

} // namespace

void SetLauncher(Launcher* launcher) {
    seam.Install(launcher);
}

Launcher& CurrentLauncher() {
    return seam.Current();
}

QString DefaultProgramLauncher(const QString& launcherDir) {
#ifdef _WIN32
    return launcherDir + QStringLiteral("\\explorer.exe");
#else
    return launcherDir + QStringLiteral("/xdg-open");
#endif
}

// One argument, the file, passed as is, with no shell in between.
bool OpenWithDefaultProgram(const QString& launcherDir, const QString& file, QString& error) {
    return CurrentLauncher().Start(DefaultProgramLauncher(launcherDir), {file}, error);
}

bool OpenWithDefaultProgram(const QString& launcherDir, const QString& file, QString& error,
                            std::function<void()> failed) {
    return CurrentLauncher().StartWatched(DefaultProgramLauncher(launcherDir), {file}, error,
                                          std::move(failed));
}

} // namespace platform

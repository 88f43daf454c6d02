#include "Launcher.h"

#include "Seam.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {
namespace {

class DetachedLauncher final : public Launcher {
public:
    bool Start(const QString& program, const QStringList& arguments, QString& error) override {
        const QFileInfo info(program);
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

bool OpenWithDefaultProgram(const QString& launcherDir, const QString& file, QString& error) {
    return CurrentLauncher().Start(DefaultProgramLauncher(launcherDir), {file}, error);
}

} // namespace platform

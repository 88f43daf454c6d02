/*
 * Asks the desktop's file manager over D-Bus to show items selected, and falls back to opening the
 * folder through the launcher. ShowInFolder calls the current FileManager first. Only when that
 * answers false does it run the launcher, and only if that fails too does it call failed. Every
 * answer from BusFileManager arrives asynchronously on the application's thread, including the
 * immediate no-bus case.
 */
#include "FileManager.h"

#include "Launcher.h"
#include "Seam.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {

const QString Service = QStringLiteral("org.freedesktop.FileManager1");
const QString ObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString Interface = QStringLiteral("org.freedesktop.FileManager1");
// Long enough for a file manager that the bus starts for the call to answer, short
// enough that a file manager that hangs gives way to the plain folder soon.
constexpr int AnswerTimeoutMs = 8000;

// Answers later, on the window's thread, as the bus would.
void AnswerLater(std::function<void(bool)> answered, bool shown) {
    // Queued on the application object, so the callback never runs inside ShowItems itself.
    // Callers see the same ordering as a real bus reply.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answered = std::move(answered), shown] { answered(shown); },
        Qt::QueuedConnection);
}

BusFileManager sessionFileManager;
Seam<FileManager> seam(sessionFileManager);

} // namespace

BusFileManager::BusFileManager(QString connection) : connection_(std::move(connection)) {}

void BusFileManager::ShowItems(const QStringList& items, std::function<void(bool shown)> answered) {
    // An empty name means the session bus. Any other name refers to a connection made earlier with
    // connectToBus.
    const QDBusConnection bus =
        connection_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connection_);
    if (!bus.isConnected()) {
        AnswerLater(std::move(answered), false);
        return;
    }
    QStringList uris;
    for (const QString& item : items) {
        // Relative paths are made absolute first. The percent-encoded URI keeps spaces, '#', '%'
        // and Cyrillic intact.
        uris << QString::fromLatin1(
            QUrl::fromLocalFile(QFileInfo(item).absoluteFilePath()).toEncoded());
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ObjectPath, Interface, QStringLiteral("ShowItems"));
    // No startup notification identifier: the file manager raises its window itself.
    call << uris << QString();
    // The watcher belongs to the application object and deletes itself in the finished handler.
    // The call outlives this function.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         // A D-Bus error, including a timeout after AnswerTimeoutMs, means not
                         // shown.
                         answered(!finished->isError());
                     });
}

void SetFileManager(FileManager* fileManager) {
    seam.Install(fileManager);
}

FileManager& CurrentFileManager() {
    return seam.Current();
}

void ShowInFolder(const QString& launcherDir, const QStringList& items, const QString& folder,
                  std::function<void(const QString& error)> failed) {
    // Captured by value, so the fallback still has the folder and callback when it runs later from
    // the file manager's answer.
    const auto openFolder = [launcherDir, folder, failed = std::move(failed)] {
        QString error;
        if (!OpenWithDefaultProgram(launcherDir, folder, error) && failed) {
            failed(error);
        }
    };
    // With nothing to select there is no D-Bus call, and the folder opens at once.
    if (items.isEmpty()) {
        openFolder();
        return;
    }
    CurrentFileManager().ShowItems(items, [openFolder](bool shown) {
        if (!shown) {
            openFolder();
        }
    });
}

} // namespace platform

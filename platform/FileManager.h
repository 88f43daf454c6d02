// Showing results where they are: the desktop's file manager opens their folder with
// them selected (org.freedesktop.FileManager1, which Nautilus, Thunar, Dolphin, Nemo and
// Caja provide on the session bus), and where none answers the folder is opened the way
// any other file is.
//
// Items are sent as file:// URIs, so a name with spaces, '#', '%' or Cyrillic letters
// reaches the file manager as it is on disk. Tests install a FileManager of their own.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Asks the file manager to show items (absolute paths) selected in their folders.
    // Does not wait for it: answered is called later, on the window's thread, with true
    // once the file manager has taken the request, false when none did (no session bus,
    // nobody providing the service, an error, or no answer in time).
    virtual void ShowItems(const QStringList& items, std::function<void(bool shown)> answered) = 0;
};

// The file manager on a D-Bus connection: the session bus, or the connection of that
// name made with QDBusConnection::connectToBus.
class BusFileManager final : public FileManager {
public:
    explicit BusFileManager(QString connection = {});
    void ShowItems(const QStringList& items, std::function<void(bool shown)> answered) override;

private:
    QString connection_;
};

// The FileManager in use: by default the one on the session bus. nullptr restores the
// default; the caller keeps ownership.
void SetFileManager(FileManager* fileManager);
FileManager& CurrentFileManager();

// Shows items selected in the file manager; should none take them, opens folder through
// the launcher in launcherDir instead, and should that fail too, calls failed with a
// Russian description.
void ShowInFolder(const QString& launcherDir, const QStringList& items, const QString& folder,
                  std::function<void(const QString& error)> failed);

} // namespace platform

// The results shown in the desktop's file manager, over a real D-Bus bus of the test's
// own: a stand-in file manager on it receives the call; without one, or when it fails,
// the folder is opened through the launcher instead.
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

using namespace testing_support;

namespace {

const QString Service = QStringLiteral("org.freedesktop.FileManager1");
const QString ObjectPath = QStringLiteral("/org/freedesktop/FileManager1");

// Handles events until done says so, or five seconds have passed.
bool Until(const std::function<bool()>& done) {
    // Polls done between event rounds of up to 10 ms, so D-Bus replies are delivered on this
    // thread. It returns done()'s final value, which is true only if it became true within the
    // limit.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A bus of the test's own that starts no services: no file manager installed on the
// machine can answer on it.
class OwnBus {
public:
    OwnBus() {
        // The configuration describes a session bus listening on a socket in the temp folder, with
        // EXTERNAL authentication and a policy that lets any client own names and send anywhere.
        // It names no service directories.
        WriteFile(dir / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:dir=" +
                      dir.path().string() +
                      "</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Without dbus-daemon the address stays empty, and the test asserts on that before using
        // the bus.
        if (program.isEmpty()) {
            return;
        }
        // --print-address makes the daemon write its address as the first line on stdout. --nofork
        // keeps it as the QProcess child that the destructor stops.
        daemon_.start(program, {QStringLiteral("--config-file=") + Q(dir / "bus.conf"),
                                QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // The loop body is empty because the condition does the waiting. It ends once a full line
        // is readable, or when starting or a read wait times out.
        while (daemon_.waitForStarted(5000) && !daemon_.canReadLine() &&
               daemon_.waitForReadyRead(5000)) {
        }
        // Trimmed to drop the line end. The address is empty if nothing was printed.
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~OwnBus() {
        // Every named connection opened through Connect is dropped before the daemon is stopped.
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        // terminate asks the daemon to exit, and kill follows only if it has not finished within
        // five seconds.
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }
    const QString& address() const { return address_; }
    // The name is recorded for the destructor. Qt shares a connection by name, so the test later
    // reaches the same connection with QDBusConnection(name).
    QDBusConnection Connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    TempDir dir;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// A file manager on the bus: records each ShowItems call's arguments and answers it,
// with an error when told to.
class StandInFileManager final : public QDBusVirtualObject {
public:
    // Handles only ShowItems on the file manager interface. Returning false leaves every other
    // message unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != Service || message.member() != QLatin1String("ShowItems")) {
            return false;
        }
        // The arguments are stored before the reply is sent, so they are already in calls by the
        // time the caller sees an answer.
        calls.push_back(message.arguments());
        connection.send(fails ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus."
                                                                        "Error.Failed"),
                                                         QStringLiteral("cannot show"))
                              : message.createReply());
        return true;
    }
    // Gives empty introspection data, since the caller only sends the call.
    QString introspect(const QString&) const override { return {}; }

    bool fails = false;
    std::vector<QList<QVariant>> calls;
};

// The file manager on a bus connection, with the answer it gave kept.
class Watched final : public platform::FileManager {
public:
    // Installs itself as the file manager that ShowInFolder uses. The destructor clears it, so a
    // later round never reaches a destroyed object.
    explicit Watched(const QString& connection) : bus_(connection) {
        platform::SetFileManager(this);
    }
    ~Watched() override { platform::SetFileManager(nullptr); }
    void ShowItems(const QStringList& items, std::function<void(bool)> answered) override {
        // Wraps the callback to keep the answer for Until and then forwards it unchanged. The
        // capture of this relies on the object outliving the wait.
        bus_.ShowItems(items, [this, answered](bool shown) {
            answer = shown;
            answered(shown);
        });
    }
    // Stays empty until the bus side answers, and the test polls it.
    std::optional<bool> answer;

private:
    platform::BusFileManager bus_;
};

// A file URI spelled out byte by byte: every byte but letters, digits, "-._~" and "/"
// percent-encoded.
QString FileUri(const fs::path& path) {
    // Works on the path's bytes, so a UTF-8 character becomes one %XX per byte. The byte < 0x80
    // check keeps a locale from treating other bytes as letters.
    QString uri = QStringLiteral("file://");
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            uri += QLatin1Char(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += QLatin1Char(c);
        } else {
            // Two uppercase hex digits, zero-padded: a space becomes %20, '#' becomes %23 and '%'
            // becomes %25.
            uri += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return uri;
}

} // namespace

TEST(FileManager, ShowsTheItemsAsFileUrisOrOpensTheFolder) {
    OwnBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon";
    TempDir dir;
    // The folder name holds spaces, '#' and '%', all of which must be escaped in a file URI.
    const fs::path folder = dir / "Папка с #1 и 100%";
    fs::create_directories(folder / "вложенная папка");
    WriteFile(folder / "Отчёт за май.pdf.age", "x");
    WriteFile(folder / "a b#c%41.txt", "x");
    // The items are a file with Cyrillic letters and spaces, one whose name looks like an escape
    // ('%41') and a subfolder.
    const QStringList items{Q(folder / "Отчёт за май.pdf.age"), Q(folder / "a b#c%41.txt"),
                            Q(folder / "вложенная папка")};
    const QStringList uris{FileUri(folder / "Отчёт за май.pdf.age"),
                           FileUri(folder / "a b#c%41.txt"), FileUri(folder / "вложенная папка")};
    // Checks the helper itself: the literal '%41' must become '%2541' rather than being read as an
    // escape.
    ASSERT_TRUE(uris[1].endsWith(QLatin1String("/a%20b%23c%2541.txt"))) << uris[1].toStdString();

    // The call can go four ways: answered, answered with an error, sent to a name nobody owns, or
    // made with no bus connection at all.
    enum class Owner { FileManager, FailingFileManager, Nobody, NoBus };
    const struct {
        const char* name;
        Owner owner;
        bool shown;
    } cases[] = {
        {"a file manager shows them", Owner::FileManager, true},
        {"the file manager fails", Owner::FailingFileManager, false},
        {"no file manager owns the name", Owner::Nobody, false},
        {"no bus", Owner::NoBus, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInFileManager standIn;
        standIn.fails = c.owner == Owner::FailingFileManager;
        // Connection names include the case name, so every round gets fresh connections on the
        // shared daemon.
        const QString serviceSide = QStringLiteral("service-") + QString::fromUtf8(c.name);
        if (c.owner == Owner::FileManager || c.owner == Owner::FailingFileManager) {
            QDBusConnection service = bus.Connect(serviceSide);
            ASSERT_TRUE(service.isConnected());
            ASSERT_TRUE(service.registerVirtualObject(ObjectPath, &standIn));
            ASSERT_TRUE(service.registerService(Service));
        }
        const QString callerSide = QStringLiteral("caller-") + QString::fromUtf8(c.name);
        // In the NoBus case no connection named callerSide is ever opened.
        if (c.owner != Owner::NoBus) {
            ASSERT_TRUE(bus.Connect(callerSide).isConnected());
        }
        RecordingLauncher launcher;
        Watched fileManager(callerSide);
        std::vector<QString> failures;
        // "/usr/bin" is where the fallback finds xdg-open, as the expected launcher path shows.
        // The error callback must stay silent in every case.
        platform::ShowInFolder(QStringLiteral("/usr/bin"), items, Q(folder),
                               [&](const QString& error) { failures.push_back(error); });
        // Waits for the answer rather than for the launcher, so the fallback checks below run once
        // the outcome is known.
        ASSERT_TRUE(Until([&] { return fileManager.answer.has_value(); }));
        EXPECT_EQ(*fileManager.answer, c.shown);
        if (c.owner == Owner::FileManager || c.owner == Owner::FailingFileManager) {
            ASSERT_EQ(standIn.calls.size(), 1U);
            const QList<QVariant>& arguments = standIn.calls[0];
            ASSERT_EQ(arguments.size(), 2);
            // The first argument is the list of URIs, spelled exactly as FileUri spells them, in
            // item order. The second must be a plain string.
            EXPECT_EQ(arguments[0].toStringList().join('\n').toStdString(),
                      uris.join('\n').toStdString());
            EXPECT_EQ(arguments[1].metaType(), QMetaType::fromType<QString>());
            // Every URI must also turn back into the exact local path it came from.
            for (int i = 0; i < items.size(); ++i) {
                EXPECT_EQ(QUrl(arguments[0].toStringList().value(i)).toLocalFile().toStdString(),
                          items[i].toStdString());
            }
            QDBusConnection(serviceSide).unregisterService(Service);
            QDBusConnection(serviceSide).unregisterObject(ObjectPath);
        } else {
            EXPECT_TRUE(standIn.calls.empty());
        }
        // Not shown: the folder is opened the way any file is.
        if (c.shown) {
            EXPECT_TRUE(launcher.started.empty());
        } else {
            ASSERT_EQ(launcher.started.size(), 1U);
            // The fallback goes through the launcher, which RecordingLauncher records instead of
            // starting anything.
            EXPECT_EQ(launcher.started[0].first, QStringLiteral("/usr/bin/xdg-open"));
            EXPECT_EQ(launcher.started[0].second, QStringList{Q(folder)});
        }
        EXPECT_TRUE(failures.empty());
    }
}

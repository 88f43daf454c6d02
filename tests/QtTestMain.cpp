// main() of the tests that need a QApplication: widgets, dialogs, the cursor. Runs
// without a display unless told otherwise, with user settings of its own: a folder made
// for this process, so that neither the user's settings nor another test process's are
// read or written; each test starts with them empty, as on first use.
#include <QApplication>
#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FreshSettings final : public ::testing::EmptyTestEventListener {
public:
    explicit FreshSettings(QString folder) : folder_(std::move(folder)) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        QDirIterator files(folder_, {QStringLiteral("*.conf")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QSettings settings(files.next(), QSettings::IniFormat);
            settings.clear();
            settings.sync();
        }
    }

private:
    QString folder_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings(settings.path()));
    return RUN_ALL_TESTS();
}

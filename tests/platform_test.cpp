#include "QtTestSupport.h"
#include "TestSupport.h"
#include "cipher/text/ErrorText.h"
#include "platform/ComDlg.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "platform/Module.h"
#include "platform/QtMessageBoxes.h"
#include "platform/Translation.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using namespace testing_support;
using platform::MsgAnswer;
using platform::MsgKind;

namespace {

// Puts folder first on PATH for its lifetime.
class PathFirst {
public:
    // saved_ is taken in the initializer before PATH changes, so the destructor can put back the
    // exact earlier value; the folder is joined with ':', the POSIX PATH separator.
    explicit PathFirst(const fs::path& folder) : saved_(qgetenv("PATH")) {
        qputenv("PATH", QByteArray::fromStdString(folder.string()) + ":" + saved_);
    }
    // Restoring in the destructor puts PATH back even when an ASSERT leaves the test early.
    ~PathFirst() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

} // namespace

TEST(QtMessageBoxes, ShowTheKindsInRussianAndReturnTheButtonPressed) {
    // The expected button texts "&Да", "&Нет", "Повторить" and "Отмена" rely on this translation,
    // so the test stops here if it cannot be installed.
    ASSERT_TRUE(platform::InstallRussianTranslation(*qApp));
    platform::QtMessageBoxes boxes;
    // While use is alive, platform::MsgBox goes to the real QtMessageBoxes, so a modal QMessageBox
    // appears and can be answered below.
    platform::ScopedMessageBoxes use(boxes);
    struct Case {
        MsgKind kind;
        QMessageBox::Icon icon;
        QStringList buttons; // as shown
        QMessageBox::StandardButton press;
        MsgAnswer answer;
    };
    // YesNoInformation is listed twice so that both Yes and No are checked to come back as their
    // own answer.
    const Case cases[] = {
        {MsgKind::OkExclamation, QMessageBox::Warning, {"OK"}, QMessageBox::Ok, MsgAnswer::Ok},
        {MsgKind::OkCritical, QMessageBox::Critical, {"OK"}, QMessageBox::Ok, MsgAnswer::Ok},
        {MsgKind::OkPlain, QMessageBox::NoIcon, {"OK"}, QMessageBox::Ok, MsgAnswer::Ok},
        {MsgKind::YesNoInformation,
         QMessageBox::Information,
         {"&Да", "&Нет"},
         QMessageBox::No,
         MsgAnswer::No},
        {MsgKind::YesNoInformation,
         QMessageBox::Information,
         {"&Да", "&Нет"},
         QMessageBox::Yes,
         MsgAnswer::Yes},
        {MsgKind::RetryCancelExclamation,
         QMessageBox::Warning,
         {"Повторить", "Отмена"},
         QMessageBox::Retry,
         MsgAnswer::Retry},
    };
    for (const Case& c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        // The callback runs while MsgBox waits on the modal box: it records title, text, icon and
        // button texts, then clicks the button for c.press, which closes the box and gives MsgBox
        // its result.
        WhenModalShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            box->button(c.press)->click();
        });
        // The text is passed with Windows line ends; the expected text has plain "\n\n", so MsgBox
        // turns each "\r\n" into "\n".
        EXPECT_EQ(platform::MsgBox("Первая строка\r\n\r\nвторая", c.kind), c.answer);
        EXPECT_EQ(title, QStringLiteral("Velmora"));
        EXPECT_EQ(text, QString::fromUtf8("Первая строка\n\nвторая"));
        EXPECT_EQ(icon, c.icon);
        // Both lists are sorted so the comparison ignores the order in which Qt lays out the
        // buttons.
        buttons.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(buttons, expected);
    }
}

// The space in "bin dir" checks that a folder name with a space comes back whole.
TEST(Module, GetWinDirIsTheFolderOfTheLauncherOnPath) {
    TempDir dir;
    fs::create_directory(dir / "bin dir");
    WriteFile(dir / "bin dir" / "xdg-open", "#!/bin/sh\n");
    // The script only has to exist and be executable; owner_all gives the owner read, write and
    // execute.
    fs::permissions(dir / "bin dir" / "xdg-open", fs::perms::owner_all);
    const PathFirst path(dir / "bin dir");
    EXPECT_EQ(Module::GetWinDir(), Q(dir / "bin dir"));
}

TEST(Module, ShowHelpOpensThePageAsOneArgument) {
    TempDir dir;
    // A stand-in launcher that writes each argument it gets on a line of its own.
    fs::create_directory(dir / "bin dir");
    const fs::path record = dir / "record";
    // The script writes record.tmp and then renames it, so record appears only once it is complete
    // and the polling loop below never reads it half written.
    WriteFile(dir / "bin dir" / "xdg-open",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                  ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
    fs::permissions(dir / "bin dir" / "xdg-open", fs::perms::owner_all);
    const PathFirst path(dir / "bin dir");

    // The program folder holds a semicolon, single and double quotes and spaces; a record of
    // exactly one line shows the page path reached the launcher as one argument, intact.
    const fs::path program = dir / "my program; 'v1' \"x\"";
    fs::create_directories(program / "CryptHlp");
    WriteFile(program / "CryptHlp" / "index.html", "<html></html>");
    RecordingMessageBoxes messages;
    Module::ShowHelp(Q(program));
    // The launcher runs on its own, so the test polls up to 500 times at 10 ms, about five
    // seconds, for record to appear.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadFile(record), (program / "CryptHlp" / "index.html").string() + "\n");
    EXPECT_TRUE(messages.shown.empty());
}

TEST(Module, ShowHelpReportsAMissingPageOrLauncher) {
    TempDir dir;
    RecordingMessageBoxes messages;
    {
        RecordingLauncher launcher;
        // With no index.html under dir, ShowHelp must report the missing page and start no
        // launcher.
        Module::ShowHelp(Q(dir.path()));
        EXPECT_TRUE(launcher.started.empty());
    }
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(
        messages.shown[0].text,
        "Не удается запустить справочную систему, т.к. необходимый файл index.html не найден!");
    EXPECT_EQ(messages.shown[0].kind, MsgKind::OkCritical);

    // The page is there but the launcher is not.
    fs::create_directory(dir / "CryptHlp");
    WriteFile(dir / "CryptHlp" / "index.html", "<html></html>");
    fs::create_directory(dir / "empty");
    const QByteArray saved = qgetenv("PATH");
    // PATH is set and restored by hand rather than with PathFirst because it must hold only the
    // empty folder, so no xdg-open is found anywhere.
    qputenv("PATH", QByteArray::fromStdString((dir / "empty").string()));
    Module::ShowHelp(Q(dir.path()));
    qputenv("PATH", saved);
    ASSERT_EQ(messages.shown.size(), 2U);
    // rfind with start position 0 returns 0 only when the text begins with the prefix, so this is
    // a starts-with check.
    EXPECT_EQ(messages.shown[1].text.rfind("Не удается запустить справочную систему!\r\n\r\n", 0),
              0U);
    EXPECT_NE(messages.shown[1].text.find("не найдена"), std::string::npos)
        << messages.shown[1].text;
    // Where the page is, so that it can be opened by hand.
    EXPECT_NE(messages.shown[1].text.find((dir / "CryptHlp" / "index.html").string()),
              std::string::npos)
        << messages.shown[1].text;
}

TEST(Module, ShowHelpWithoutABrowserSaysWhereTheHelpPageIs) {
    // xdg-open finds no program for web pages: it ends with status 3, as it does then.
    TempDir dir;
    fs::create_directory(dir / "bin");
    WriteFile(dir / "bin" / "xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    const PathFirst path(dir / "bin");
    fs::create_directory(dir / "CryptHlp");
    WriteFile(dir / "CryptHlp" / "index.html", "<html></html>");
    RecordingMessageBoxes messages;
    Module::ShowHelp(Q(dir.path()));
    // The report comes only after the script exits with status 3, so the loop runs Qt events as
    // well as sleeping, giving a message delivered through the event loop a chance to be shown.
    for (int i = 0; i < 500 && messages.shown.empty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text.rfind("Не найдена программа для просмотра справки.", 0), 0U)
        << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find((dir / "CryptHlp" / "index.html").string()),
              std::string::npos)
        << messages.shown[0].text;
}

TEST(Module, ProgramFolderEndingInASeparatorGetsNoSecondOne) {
    TempDir dir;
    fs::create_directory(dir / "CryptHlp");
    WriteFile(dir / "CryptHlp" / "index.html", "<html></html>");
    RecordingLauncher launcher;
    // The folder is given with a trailing "/"; the expected argument has a single separator before
    // CryptHlp.
    Module::ShowHelp(Q(dir.path()) + "/");
    ASSERT_EQ(launcher.started.size(), 1U);
    EXPECT_EQ(launcher.started[0].second, QStringList{Q(dir / "CryptHlp" / "index.html")});
    // first is the program started, which must be the xdg-open found on PATH; second is its
    // argument list.
    EXPECT_TRUE(launcher.started[0].first.endsWith("/xdg-open"));
}

// The page is looked for beside the program as CryptHlp/index.html, then as
// share/velmora/help/index.html under the prefix above the program folder; when both exist, the
// one beside the program is opened.
TEST(Module, HelpPageIsFoundBesideTheProgramOrUnderShare) {
    struct Case {
        std::vector<std::string> pages; // help pages that exist, relative to the prefix
        std::string expected;           // the page opened, relative to the prefix
    };
    const Case cases[] = {
        {{"bin/CryptHlp/index.html"}, "bin/CryptHlp/index.html"},
        {{"share/velmora/help/index.html"}, "share/velmora/help/index.html"},
        {{"bin/CryptHlp/index.html", "share/velmora/help/index.html"}, "bin/CryptHlp/index.html"},
    };
    for (const Case& c : cases) {
        TempDir prefix;
        fs::create_directories(prefix / "bin");
        for (const std::string& page : c.pages) {
            fs::create_directories((prefix / page).parent_path());
            WriteFile(prefix / page, "<html></html>");
        }
        RecordingMessageBoxes messages;
        RecordingLauncher launcher;
        // ShowHelp gets prefix/bin as the program folder, so the share page is found one level up
        // from it.
        Module::ShowHelp(Q(prefix / "bin"));
        ASSERT_EQ(launcher.started.size(), 1U) << c.expected;
        EXPECT_EQ(launcher.started[0].second, QStringList{Q(prefix / c.expected)});
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST(ComDlg, FileDialogsAskWithTheCallersTextsAndReturnThePath) {
    ScriptedDialogs dialogs;
    QWidget page;
    // The filter is in Windows form, description and pattern separated by NUL characters; the
    // requests show it turned into Qt name filters, "*.*" becoming "*" and ";" between patterns
    // becoming a space.
    const QString filter = QString::fromUtf8("Все файлы") + QChar(u'\0') + "*.*";
    // ScriptedDialogs answers the requests in order from paths; the empty second answer gives an
    // empty path and a DialogResult of 0.
    dialogs.paths = {"/tmp/a b/source file.bin", ""};
    EXPECT_EQ(ComDlg::ShowOpenDialog(&page, filter, "Выбор файла-источника", "*.*"),
              "/tmp/a b/source file.bin");
    // DialogResult reports the last dialog: 1 when a path came back, 0 for an empty one.
    EXPECT_EQ(ComDlg::DialogResult(), 1);
    EXPECT_EQ(ComDlg::ShowSaveDialog(&page, filter, "Выбор файла-приемника", "*.*"), "");
    EXPECT_EQ(ComDlg::DialogResult(), 0);
    dialogs.paths = {"/x"};
    ComDlg::ShowOpenDialogInDir(&page,
                                filter + QChar(u'\0') + "Тексты" + QChar(u'\0') + "*.txt;*.ini",
                                "Т", "txt", "/start/here");

    ASSERT_EQ(dialogs.requests.size(), 3U);
    const auto& open = dialogs.requests[0];
    EXPECT_EQ(open.purpose, platform::FileDialogRequest::Purpose::Open);
    EXPECT_EQ(open.owner, &page);
    EXPECT_EQ(open.title, QString::fromUtf8("Выбор файла-источника"));
    EXPECT_EQ(open.nameFilters, QStringList{QString::fromUtf8("Все файлы (*)")});
    // A default extension of "*.*" leaves defaultSuffix empty, while "txt" passes through as it
    // is.
    EXPECT_EQ(open.defaultSuffix, "");
    EXPECT_EQ(open.initialDir, "");
    EXPECT_EQ(dialogs.requests[1].purpose, platform::FileDialogRequest::Purpose::Save);
    const auto& inDir = dialogs.requests[2];
    EXPECT_EQ(inDir.initialDir, "/start/here");
    EXPECT_EQ(inDir.defaultSuffix, "txt");
    EXPECT_EQ(inDir.nameFilters, (QStringList{QString::fromUtf8("Все файлы (*)"),
                                              QString::fromUtf8("Тексты (*.txt *.ini)")}));
}

TEST(ComDlg, RealFileDialogReturnsALongPathWhole) {
    TempDir dir;
    fs::path folder = dir.path();
    for (int i = 0; i < 4; ++i) {
        // Four 60-letter folders each ending in " папка", whose Cyrillic letters take two bytes
        // each in UTF-8, push the path beyond 255 bytes, so the test checks a long path comes back
        // whole.
        folder /= std::string(60, static_cast<char>('a' + i)) + " папка";
    }
    fs::create_directories(folder);
    const fs::path chosen = folder / "выбранный файл.bin";
    WriteFile(chosen, "x");
    ASSERT_GT(chosen.string().size(), 255U);
    QWidget page;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Выбор файла-источника"));
        EXPECT_EQ(dialog->parentWidget(), &page);
        dialog->selectFile(Q(chosen));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own accept() is protected
    });
    const QString filter = QString::fromUtf8("Все файлы") + QChar(u'\0') + "*.*";
    EXPECT_EQ(
        ComDlg::ShowOpenDialog(&page, filter, QString::fromUtf8("Выбор файла-источника"), "*.*"),
        Q(chosen));
    // Rejecting the real dialog makes ShowSaveDialog return an empty string.
    WhenModalShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(ComDlg::ShowSaveDialog(&page, filter, "t", "*.*"), "");
}

TEST(ComDlg, RealSaveDialogDoesNotAskAboutReplacing) {
    platform::FileDialogRequest request;
    request.purpose = platform::FileDialogRequest::Purpose::Save;
    const auto dialog = platform::MakeFileDialog(request);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // DontConfirmOverwrite means the Qt save dialog itself never asks whether to replace an
    // existing file.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(ComDlg, ColourComesBackAsWindowsNumberWithFreshCustomColours) {
    ScriptedDialogs dialogs;
    // Custom slot 0 is set beforehand; customAtCall shows it reads (192, 192, 255) by the time the
    // dialog is shown, so each call starts from fresh custom colours.
    QColorDialog::setCustomColor(0, QColor(1, 1, 1));
    dialogs.color = QColor(1, 2, 3);
    EXPECT_EQ(ComDlg::ShowColorDialog(nullptr), "197121"); // 1 + 256 * 2 + 65536 * 3
    EXPECT_EQ(dialogs.customAtCall, QColor(192, 192, 255));
    // With no colour scripted the dialog counts as cancelled, and the result is an empty string.
    dialogs.color.reset();
    EXPECT_EQ(ComDlg::ShowColorDialog(nullptr), "");
}

TEST(ComDlg, RealColourDialogAnswers) {
    WhenModalShown<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    // Red 10, green 20, blue 30 give 10 + 256 * 20 + 65536 * 30 = 1971210, returned as a decimal
    // string.
    EXPECT_EQ(ComDlg::ShowColorDialog(nullptr), "1971210");
}

TEST(ErrorText, EveryErrorAFileOperationMeetsHasARussianDescription) {
    for (const int error :
         {0,         ENOENT,       EACCES,    EPERM,   ENOSPC, EDQUOT, EFBIG,     EISDIR,
          ENOTDIR,   ENAMETOOLONG, EROFS,     EIO,     EMFILE, ENFILE, ENOMEM,    ELOOP,
          EBUSY,     ETXTBSY,      EEXIST,    EINTR,   ENXIO,  ENODEV, EINVAL,    ENOTSUP,
          ENOSYS,    EPIPE,        EAGAIN,    EBADF,   EXDEV,  ESPIPE, EOVERFLOW, EMLINK,
          ENOTEMPTY, ESTALE,       ETIMEDOUT, ENOTCONN}) {
        // Each listed error, 0 included, must get text with Cyrillic letters and no digits, so no
        // raw error number shows through.
        const std::string text = CryptMod::DescribeError(error);
        // Cyrillic letters take two bytes starting with 0xD0 or 0xD1 in UTF-8.
        EXPECT_NE(text.find('\xD0'), std::string::npos) << error << ": " << text;
        EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << error << ": " << text;
    }
    EXPECT_EQ(CryptMod::DescribeError(EINTR), "операция прервана");
    // Anything else gets the system's own words rather than a number.
    EXPECT_EQ(CryptMod::DescribeError(EDOM), std::strerror(EDOM));
}

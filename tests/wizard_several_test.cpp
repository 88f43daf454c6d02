// The wizard with several files at once: one password for all, a result for each in one
// folder, the question about results already there answered once for all, a failure or
// a stop that keeps what is finished. Runs without a display.
#include "ProcessSupport.h"
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "cipher/jobs/ResultName.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FolderCipher.h"
#include "cipher/run/FormatDetection.h"
#include "platform/ComDlg.h"
#include "platform/QtMessageBoxes.h"
#include "util/NativePath.h"
#include "wizard/BatchResults.h"
#include "wizard/PathEdit.h"
#include "wizard/ProgressBarModule.h"
#include "wizard/Shape.h"
#include "wizard/TargetName.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace testing_support;
using platform::MsgAnswer;
using platform::MsgKind;

namespace {

// The single password that every encryption and decryption in these tests uses. Its Cyrillic
// letters mean that the toStdString calls below hand the cipher UTF-8 bytes, both here and in the
// wizard runs they are compared with.
const QString Password = QString::fromUtf8("пароль-1234");

// Packs folder, holding one file of that name, into the age file packed with Password.
void PackFolder(const fs::path& folder, const char* file, const fs::path& packed) {
    // create_directories also makes any missing parents, so folder may be nested and need not
    // exist yet. The folder gets exactly one file of 2000 sample bytes.
    fs::create_directories(folder);
    WriteFile(folder / file, SampleBytes(2000, 7));
    // NullProgress reports nothing. The options choose the age format with a small work factor, so
    // packing and the later opening stay fast.
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions age;
    age.format = CryptMod::FileFormat::Age;
    age.workFactor = 10; // quick to open; the wizard reads it from the file
    // An ASSERT inside a void helper returns only from this helper. A failed pack marks the test
    // failed, but the calling test goes on with no packed file.
    ASSERT_TRUE(CryptMod::EncryptFolder(folder, packed, Password.toStdString(), quiet, age));
}

// Each test gets a new fixture: a fresh temporary folder, fresh recorders for message boxes,
// launches, file-manager requests and dialogs, and a wizard started on its first page.
class SeveralFilesTest : public ::testing::Test {
protected:
    SeveralFilesTest() {
        // OnEnd is replaced by a no-op before Start, so that reaching the wizard's end inside a
        // test runs nothing further.
        wizard.OnEnd = [] {};
        wizard.Start();
        // The three sources are 3000, 4000 and 5000 bytes, 12000 in all. That total is shown later
        // as 11,7 КБ, since 12000 / 1024 ≈ 11.72.
        for (int i = 0; i < 3; ++i) {
            const fs::path source = dir / Names[i];
            WriteFile(source, SampleBytes(3000 + 1000 * i, i + 1));
            sources << Q(source);
        }
    }

    // Shorthands for the wizard's four pages, used by the tests to click buttons and fill fields
    // as a user would.
    wizard::frmStart& start() { return wizard.StartPage(); }
    wizard::frmStep1& files() { return wizard.FilePage(); }
    wizard::frmStep2& password() { return wizard.PasswordPage(); }
    wizard::frmProc& proc() { return wizard.ProcessingPage(); }

    // Gives the files as the desktop does, goes on to the password page with the target
    // folder given, and runs.
    void Run(const QStringList& given, const fs::path& folder) {
        // OpenFiles hands over the paths as if given from the desktop. Next on the start page
        // keeps whichever operation the wizard chose from them.
        wizard.OpenFiles(given);
        start().cmdNext->click();
        // The target folder is set before Next on the file page, so the page checks the folder
        // given here and not its own proposal.
        files().txtOut->setText(Q(folder));
        files().cmdNext->click();
        // An ASSERT here leaves only Run. A test whose run never reached the password or
        // processing page still fails, and its later checks then read pages that are not shown.
        ASSERT_TRUE(password().isVisible());
        password().txtPass->setText(Password);
        password().cmdNext->click();
        ASSERT_TRUE(proc().isVisible());
    }
    // Returns the outcome column of each row in the processing page's results list, top to bottom.
    // It returns an empty list while that page has never been loaded.
    QStringList Outcomes() const {
        QStringList texts;
        // ProcessingPageLoaded is asked first, so reading outcomes never loads the page itself.
        // The const_cast is there only because this method is const and ProcessingPage is not.
        QTreeWidget* list = wizard.ProcessingPageLoaded()
                                ? const_cast<wizard::Wizard&>(wizard).ProcessingPage().results->list
                                : nullptr;
        for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i) {
            // Column 1 holds the outcome text. Column 0 holds the file's name, as
            // HostileNamesAreShownWrittenOut reads it.
            texts << list->topLevelItem(i)->text(1);
        }
        return texts;
    }
    // The percentage screen readers are told of the bar.
    int BarPercent() {
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(proc().shpB);
        // The result is -1 when the bar has no accessible interface. Otherwise it is the first
        // space-separated word of the Value text, parsed with toInt, which yields 0 for text that
        // is no number.
        return bar == nullptr ? -1 : bar->text(QAccessible::Value).section(' ', 0, 0).toInt();
    }
    // The bar counts as full only when shpS is exactly as wide as shpB. The success test checks
    // the same equality directly.
    bool BarFull() { return proc().shpS->width() == proc().shpB->width(); }
    // Runs the job the wizard state holds on the processing page, as the password page does.
    void Go(bool encrypt, const std::vector<fs::path>& sources, const fs::path& into) {
        // Go skips the file and password pages and fills State directly. It always sets unpack off
        // and ExistingResults::Refuse. Job.format and Job.workFactor are left as they are, so a
        // test can set them before calling Go.
        wizard.State.SetEncryptMode(encrypt);
        wizard.State.Password = Password;
        wizard.State.Job.sources = sources;
        wizard.State.Job.into = into;
        wizard.State.Job.unpack = false;
        // With Refuse, a result already present makes that file fail without any question, as the
        // kept «theirs» file in AFolderAmongTheFilesIsSpokenOfAsAFolderAndCounted shows.
        wizard.State.Job.existing = CryptMod::ExistingResults::Refuse;
        proc().show();
        proc().Go();
    }
    // Encrypts source i directly with the library's default options and returns the bytes. Tests
    // compare wizard results with these bytes, so they rely on equal input and password giving
    // equal output.
    std::string Encrypted(int i) {
        CryptMod::NullProgress quiet;
        const fs::path expected = dir / "expected.txt";
        // The removal keeps an earlier expected.txt from standing in for this result. The file is
        // left behind afterwards, which is why expected.txt shows up in the folder listings of
        // EachRunEndTellsWhatHappened.
        fs::remove(expected);
        EXPECT_TRUE(CryptMod::EncryptFile(dir / Names[i], expected, Password.toStdString(), quiet));
        return ReadFile(expected);
    }

    // The names are indexed like sources. "c" has no extension, so its encrypted result is "c.txt"
    // and the decrypted name is just "c".
    static constexpr const char* Names[] = {"a.pdf", "b.jpg", "c"};
    // Members are built in declaration order and destroyed in reverse. The temporary folder and
    // the recorders exist before the wizard is built and are still there while it is destroyed.
    TempDir dir;
    QStringList sources;
    RecordingMessageBoxes messages;
    RecordingLauncher launcher;
    RecordingFileManager fileManager;
    ScriptedDialogs dialogs;
    wizard::Wizard wizard;
};

} // namespace

TEST_F(SeveralFilesTest, TheFilePageIsTitledAfterItsSources) {
    fs::create_directory(dir / "photos");
    const QStringList one{sources.constFirst()};
    const QStringList folder{Q(dir / "photos")};
    struct Case {
        int operation;
        const QStringList* given;
        const char* title;
    };
    // Operation 0 is the first option on the start page and 1 the second. Each case pairs them
    // with one file, several files or a folder and the title the file page must then show.
    const Case cases[] = {
        {0, &one, "Зашифровать файл"},       {0, &sources, "Зашифровать файлы"},
        {0, &folder, "Зашифровать папку"},   {1, &one, "Расшифровать файл"},
        {1, &sources, "Расшифровать файлы"},
    };
    // Each pass chooses the operation, moves to the file page, gives the sources and checks the
    // title. It then types into the path, which makes the title singular, restores several sources
    // and goes back.
    for (const Case& c : cases) {
        start().op[c.operation]->setChecked(true);
        start().cmdNext->click();
        ASSERT_TRUE(files().isVisible());
        files().SetSources(*c.given);
        EXPECT_EQ(files().Label1->text(), QString::fromUtf8(c.title));
        // A path typed by hand is one file again.
        QTest::keyClick(files().txtIn, Qt::Key_X);
        EXPECT_EQ(files().Label1->text(),
                  QString::fromUtf8(c.operation == 0 ? "Зашифровать файл" : "Расшифровать файл"));
        // Back at the start with several files given, the next operation keeps them.
        files().SetSources(sources);
        files().cmdBack->click();
        ASSERT_TRUE(start().isVisible());
    }
    // The loop ends with the three sources still set. Choosing the second operation alone must
    // therefore give the plural decryption title, with no call to SetSources.
    start().op[1]->setChecked(true);
    start().cmdNext->click();
    EXPECT_EQ(files().Label1->text(), QString::fromUtf8("Расшифровать файлы"));
}

TEST_F(SeveralFilesTest, EachFileGetsItsOwnResultAndDecryptsBackWithOnePassword) {
    // With dir as the folder, each result lands beside its source with ".txt" appended, so a.pdf
    // becomes a.pdf.txt.
    Run(sources, dir.path());
    // No box is shown because none of the three results existed beforehand.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Готово"));
    EXPECT_EQ(Outcomes(), QStringList(3, QString::fromUtf8("зашифрован")));
    // File 3 of 3 and 11,7 КБ of 11,7 КБ: all 12000 bytes are done, and 12000 / 1024 ≈ 11.72 is
    // rounded to one decimal with a comma.
    EXPECT_EQ(proc().Label2->text(), QString::fromUtf8("Файл 3 из 3 · 11,7 КБ из 11,7 КБ"));
    EXPECT_EQ(proc().shpS->width(), proc().shpB->width());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadFile(dir / (std::string(Names[i]) + ".txt")), Encrypted(i)) << Names[i];
    }

    // Back at the start, the results go the other way into a folder of their own.
    proc().cmdNext->click();
    fs::create_directory(dir / "back");
    QStringList encrypted;
    for (const char* name : Names) {
        encrypted << Q(dir / (std::string(name) + ".txt"));
    }
    // The second run decrypts the three .txt results into their own folder.
    Run(encrypted, dir / "back");
    // The second operation is chosen without a click, because every file given is an encrypted
    // one. Compare AFailureKeepsTheOtherResultsAndItsOwnTargetAsItWas, where one plain file keeps
    // the first operation.
    EXPECT_TRUE(start().op[1]->isChecked());
    EXPECT_EQ(Outcomes(), QStringList(3, QString::fromUtf8("расшифрован")));
    // Decryption drops the ".txt", so a.pdf.txt comes back as back/a.pdf, byte for byte the
    // original.
    for (const char* name : Names) {
        EXPECT_EQ(ReadFile(dir / "back" / name), ReadFile(dir / name)) << name;
    }
    // After a success the focus rests on the button that opens the results' folder.
    EXPECT_EQ(proc().focusWidget(), proc().results->cmdOpenFolder);
    proc().results->cmdOpenFolder->click();
    const QStringList results{Q(dir / "back" / "a.pdf"), Q(dir / "back" / "b.jpg"),
                              Q(dir / "back" / "c")};
    // One click asks the file manager once, with all three results together.
    ASSERT_EQ(fileManager.asked.size(), 1U);
    EXPECT_EQ(fileManager.asked[0], results);
    // The launcher stays unused here because the file manager took the request.
    EXPECT_TRUE(launcher.started.empty());
}

// «Показать в папке» after one file or a folder, «Открыть папку» after several: the file
// manager is asked to show the results put in place, and where none takes them the
// folder they are in is opened instead.
TEST_F(SeveralFilesTest, TheResultsAreShownSelectedInTheirFolder) {
    // Shared setup for the cases. Photos is packed into Packed.tar.age, a.txt and c.txt are real
    // encryptions of a.pdf and c, b.txt is not, and out/c exists so that the last case has a
    // result to keep.
    PackFolder(dir / "Photos", "a.bin", dir / "Packed.tar.age");
    WriteFile(dir / "a.txt", Encrypted(0));
    WriteFile(dir / "b.txt", "not digits\r\n");
    WriteFile(dir / "c.txt", Encrypted(2));
    fs::create_directory(dir / "out");
    WriteFile(dir / "out" / "c", "old c");
    // The buttons are looked up through lambdas each time a case runs, not taken once here.
    const auto show = [this] { return proc().cmdShowInFolder; };
    const auto openFolder = [this] { return proc().results->cmdOpenFolder; };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<QPushButton*()> button;
        QStringList shown;
        fs::path folder; // opened when no file manager takes them
    };
    // The folder field is what gets opened when the file manager refuses. For a file it is the
    // folder holding the result: dir for a.pdf.age, dir/out for out/a.pdf. For a folder result it
    // is the folder around it: dir for Photos.tar.age and for Unpacked.
    const Case cases[] = {
        {"one file encrypted",
         [&] { Run({Q(dir / "a.pdf")}, dir / "a.pdf.age"); },
         show,
         {Q(dir / "a.pdf.age")},
         dir.path()},
        {"one file decrypted",
         [&] { Run({Q(dir / "a.txt")}, dir / "out" / "a.pdf"); },
         show,
         {Q(dir / "out" / "a.pdf")},
         dir / "out"},
        {"a folder encrypted",
         [&] { Run({Q(dir / "Photos")}, dir / "Photos.tar.age"); },
         show,
         {Q(dir / "Photos.tar.age")},
         dir.path()},
        {"a folder unpacked",
         [&] { Run({Q(dir / "Packed.tar.age")}, dir / "Unpacked"); },
         show,
         {Q(dir / "Unpacked")},
         dir.path()},
        // b fails, and c's result was there already and is kept: only a's is shown.
        {"several files, one failed and one kept",
         [&] {
             // The single No is given so the result that exists, out/c, is kept. Decryption drops
             // ".txt", so a.txt gives out/a, and b.txt fails, which leaves out/a as the only
             // result shown.
             messages.answers = {MsgAnswer::No};
             wizard.OpenFiles({Q(dir / "a.txt"), Q(dir / "b.txt"), Q(dir / "c.txt")});
             start().op[1]->setChecked(true);
             start().cmdNext->click();
             files().txtOut->setText(Q(dir / "out"));
             files().cmdNext->click();
             password().txtPass->setText(Password);
             password().cmdNext->click();
         },
         openFolder,
         {Q(dir / "out" / "a")},
         dir / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        ASSERT_TRUE(proc().isVisible());
        QPushButton* button = c.button();
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        // Each button is clicked twice. Once the file manager takes the request and nothing is
        // launched; once it refuses, and exactly one launch follows.
        for (const bool taken : {true, false}) {
            fileManager.shows = taken;
            fileManager.asked.clear();
            launcher.started.clear();
            button->click();
            ASSERT_EQ(fileManager.asked.size(), 1U);
            EXPECT_EQ(fileManager.asked[0].join('\n').toStdString(),
                      c.shown.join('\n').toStdString());
            if (taken) {
                EXPECT_TRUE(launcher.started.empty());
            } else {
                ASSERT_EQ(launcher.started.size(), 1U);
                // The fallback runs xdg-open from WindowsDir with the single folder of the case.
                EXPECT_EQ(launcher.started[0].first, wizard.State.WindowsDir + "/xdg-open");
                EXPECT_EQ(launcher.started[0].second, QStringList{Q(c.folder)});
            }
        }
        // Next on the processing page leads back to the start page, where the next case begins.
        proc().cmdNext->click();
        ASSERT_TRUE(start().isVisible());
    }
}

TEST_F(SeveralFilesTest, ResultsAlreadyThereAreAskedAboutWithAnAnswerForAll) {
    const QString replaced = QString::fromUtf8("зашифрован");
    const QString kept = QString::fromUtf8("пропущен: результат уже был и оставлен");
    struct Case {
        std::vector<MsgAnswer> answers;
        std::size_t questions;
        QStringList outcomes;
    };
    // Each case lists the answers in the order the questions come, a.pdf.txt first. Take No then
    // YesToAll: a is kept, b's question is answered for all, and c is replaced without a third
    // question, so there are 2 questions.
    const Case cases[] = {
        {{MsgAnswer::YesToAll}, 1, {replaced, replaced, replaced}},
        {{MsgAnswer::NoToAll}, 1, {kept, kept, kept}},
        {{MsgAnswer::No, MsgAnswer::YesToAll}, 2, {kept, replaced, replaced}},
        {{MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes}, 3, {replaced, kept, replaced}},
    };
    for (const Case& c : cases) {
        for (const char* name : Names) {
            // Every case writes "old" into all three results again, because the previous case may
            // have replaced some of them.
            WriteFile(dir / (std::string(name) + ".txt"), "old");
        }
        messages.shown.clear();
        messages.answers = c.answers;
        Run(sources, dir.path());
        ASSERT_EQ(messages.shown.size(), c.questions);
        // The first question always names a.pdf.txt, since the sources are handled in the order
        // given.
        EXPECT_EQ(messages.shown[0].kind, MsgKind::YesNoAllInformation);
        EXPECT_EQ(messages.shown[0].text,
                  "Файл-приемник «a.pdf.txt» уже существует. Удалить его и записать новый?");
        EXPECT_EQ(Outcomes(), c.outcomes);
        for (int i = 0; i < 3; ++i) {
            const std::string result = ReadFile(dir / (std::string(Names[i]) + ".txt"));
            // A kept result must still read "old". A replaced one must equal a fresh direct
            // encryption of its source.
            EXPECT_EQ(result, c.outcomes[i] == kept ? "old" : Encrypted(i)) << Names[i];
        }
        EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Готово"));
        // Back to the start page, so that the next case's Run begins there.
        proc().cmdNext->click();
    }
}

TEST_F(SeveralFilesTest, AFailureKeepsTheOtherResultsAndItsOwnTargetAsItWas) {
    // The second file is no encrypted file: its decryption fails on its first line.
    WriteFile(dir / "a.txt", Encrypted(0));
    WriteFile(dir / "b.txt", "not digits\r\n");
    WriteFile(dir / "c.txt", Encrypted(2));
    fs::create_directory(dir / "out");
    // out/b already exists. The single Yes answers the question about it, the only existing
    // target, and yet it must still read "old b" afterwards, because b's decryption fails.
    WriteFile(dir / "out" / "b", "old b");
    messages.answers = {MsgAnswer::Yes};
    wizard.OpenFiles({Q(dir / "a.txt"), Q(dir / "b.txt"), Q(dir / "c.txt")});
    EXPECT_TRUE(start().op[0]->isChecked()); // not all of them are encrypted files
    // The plain b.txt among the sources leaves the first operation chosen, so the test switches to
    // decryption by hand.
    start().op[1]->setChecked(true);
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "out"));
    files().cmdNext->click();
    password().txtPass->setText(Password);
    password().cmdNext->click();

    // The result's name comes from the encrypted file's name without ".txt". a.txt therefore gives
    // out/a, holding a.pdf's bytes.
    EXPECT_EQ(ReadFile(dir / "out" / "a"), ReadFile(dir / "a.pdf"));
    EXPECT_EQ(ReadFile(dir / "out" / "b"), "old b");
    EXPECT_EQ(ReadFile(dir / "out" / "c"), ReadFile(dir / "c"));
    const QStringList outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 3);
    EXPECT_EQ(outcomes[0], QString::fromUtf8("расшифрован"));
    EXPECT_TRUE(outcomes[1].startsWith(QString::fromUtf8("ошибка: "))) << outcomes[1].toStdString();
    EXPECT_EQ(outcomes[2], QString::fromUtf8("расшифрован"));
    ASSERT_EQ(messages.shown.size(), 2U); // the question about b, then the failure
    EXPECT_EQ(messages.shown[1].kind, MsgKind::OkExclamation);
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Не выполнено"));
    // The status counts 2 files done of 3 and 1 failed, and points to the list for the reasons.
    EXPECT_EQ(proc().lblStatus->text().toStdString(),
              "Готово файлов: 2 из 3, с ошибкой: 1 (причины — в списке итогов).");
    // After a failure the focus goes to Back, not to the folder button. That button still stays
    // enabled for the two finished results.
    EXPECT_EQ(proc().focusWidget(), proc().cmdBack);
    EXPECT_TRUE(proc().results->cmdOpenFolder->isEnabled());
}

TEST_F(SeveralFilesTest, EscDuringTheRunStopsItAndKeepsWhatIsFinished) {
    for (int i = 0; i < 3; ++i) {
        // Three-megabyte sources keep the run going long enough for Esc to arrive before it ends.
        WriteFile(dir / Names[i], SampleBytes(3'000'000, i + 1));
    }
    messages.answers = {MsgAnswer::Yes};
    bool pressed = false;
    // pressEsc schedules itself again every 5 ms until the page reports Running. Its timer can
    // fire only while Run is inside the wizard's processing, so that processing must let events
    // through.
    std::function<void()> pressEsc = [&] {
        if (!proc().Running()) {
            QTimer::singleShot(5, pressEsc);
            return;
        }
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the Esc to the processing page at once, within the running job.
        QCoreApplication::sendEvent(&proc(), &esc);
    };
    QTimer::singleShot(5, pressEsc);
    Run(sources, dir.path());
    ASSERT_TRUE(pressed);
    // Exactly one message box is shown during the stopped run.
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_TRUE(proc().lblStatus->text().startsWith(QString::fromUtf8("Остановлено: ")))
        << proc().lblStatus->text().toStdString();
    EXPECT_TRUE(proc().lblStatus->text().endsWith(
        QString::fromUtf8("Готовые файлы сохранены, остальные не тронуты.")))
        << proc().lblStatus->text().toStdString();
    // Each file is finished and whole, or has no result at all.
    const QStringList outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const fs::path result = dir / (std::string(Names[i]) + ".txt");
        if (outcomes[i] == QString::fromUtf8("зашифрован")) {
            EXPECT_EQ(ReadFile(result), Encrypted(i)) << Names[i];
        } else {
            EXPECT_FALSE(fs::exists(result)) << Names[i];
        }
    }
    // The third file never started before the stop, so it has no result and is marked as not
    // processed.
    EXPECT_NE(outcomes[2], QString::fromUtf8("зашифрован"));
    EXPECT_EQ(outcomes[2], QString::fromUtf8("не обработан"));
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Не выполнено"));
}

namespace {

// An age file holding a tar archive whose one entry leads out of the folder it would be
// unpacked into.
fs::path AgeArchiveLeadingOut(const fs::path& sealed) {
    // The plain tar is written beside the sealed file and removed at the end. Only the sealed one
    // is left in the folder, which the directory listings in EachRunEndTellsWhatHappened rely on.
    const fs::path tar = sealed.parent_path() / "evil.tar";
    // Python's tarfile writes a GNU-format archive whose one entry is "../escape", one byte long.
    // Its name climbs out of any folder it would be unpacked into.
    const char* script = R"(
import io, sys, tarfile
info = tarfile.TarInfo("../escape")
info.size = 1
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT) as tar:
    tar.addfile(info, io.BytesIO(b"x"))
)";
    // The archive is made by running python3 at its absolute path. A nonzero exit code is reported
    // along with the program's error output.
    const auto made = RunProgram({"/usr/bin/python3", "-c", script, tar.string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions age;
    age.format = CryptMod::FileFormat::Age;
    age.workFactor = 10; // quick to open; the wizard reads it from the file
    // The archive is sealed with age and a small work factor, as PackFolder does.
    EXPECT_TRUE(CryptMod::EncryptFile(tar, sealed, Password.toStdString(), quiet, age));
    fs::remove(tar);
    return sealed;
}

// The next widget in the focus chain that Tab reaches.
QWidget* NextTabStop(QWidget* widget) {
    QWidget* next = widget->nextInFocusChain();
    // Widgets without TabFocus are skipped. If the chain comes all the way round without finding
    // one, the widget itself is returned.
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) {
        next = next->nextInFocusChain();
    }
    return next;
}

// What screen readers are told of every cell of a list.
QStringList CellNames(QWidget* list) {
    QStringList names;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    // Children with no interface are skipped. Where the list has no accessible interface at all,
    // the result is empty.
    for (int i = 0; view != nullptr && i < view->childCount(); ++i) {
        if (QAccessibleInterface* cell = view->child(i)) {
            names << cell->text(QAccessible::Name);
        }
    }
    return names;
}

} // namespace

// However a run ends, the status line (what screen readers hear) says how, the line above
// the list counts only the files finished without a fault, and the bar claims no more.
TEST_F(SeveralFilesTest, EachRunEndTellsWhatHappened) {
    const fs::path big = dir / "big";
    // Forty million bytes keep the second file of the stopped batch under way when Esc is sent
    // after the first one.
    const std::uint64_t bigSize = 40'000'000;
    // The settled line counts only bytes of files that finished without a fault, written by
    // ReadableSize, against the batch total.
    const auto settled = [](std::uint64_t total, std::uint64_t done) {
        return QString::fromUtf8("Готово %1 из %2: в счет только файлы, завершенные без ошибки")
            .arg(wizard::ReadableSize(done), wizard::ReadableSize(total))
            .toStdString();
    };
    const std::string decryptingBox = "Ошибка при декодировании файла!\r\n\r\n";
    // The files that decrypt in the batch with failures.
    const auto doneBytes = [&] {
        return fs::file_size(dir / "a.txt") + fs::file_size(dir / "c.txt");
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<std::string()> status;
        std::function<std::string()> line; // empty: not checked
        std::function<int()> bar;          // the percentage screen readers hear; -1: where stopped
        std::vector<std::string> entries;
    };
    // The cases run in order on one folder, which is never emptied, so each entries list holds
    // everything earlier cases left too. The lists are in name order.
    const Case cases[] = {
        {"a refused archive",
         [&] {
             // The ".tar.age" name makes the file page unpack straight away. Refused, it leaves no
             // "out" folder, and the listing lacks "out" until the last case makes it.
             wizard.OpenFiles({Q(AgeArchiveLeadingOut(dir / "evil.tar.age"))});
             start().cmdNext->click();
             files().txtOut->setText(Q(dir / "out"));
             files().cmdNext->click();
             password().txtPass->setText(Password);
             password().cmdNext->click();
             EXPECT_EQ(proc().frame->title().toStdString(), "Операции с полученной папкой");
             EXPECT_EQ(proc().Command1->text().toStdString(), "&Открыть полученную папку");
         },
         // The reason the message gave, which names the entry.
         [&] {
             EXPECT_EQ(messages.shown.size(), 1U);
             const std::string box = messages.shown.empty() ? "" : messages.shown[0].text;
             // rfind with position 0 is true only when the box text begins with the prefix. The
             // status must repeat the rest of the box after its own opening words.
             EXPECT_EQ(box.rfind(decryptingBox, 0), 0U) << box;
             EXPECT_NE(box.find("«../escape»"), std::string::npos) << box;
             return "Не удалось расшифровать и распаковать файл. " +
                    box.substr(std::min(box.size(), decryptingBox.size()));
         },
         [] { return std::string(); },
         [] { return 0; },
         {"a.pdf", "b.jpg", "c", "evil.tar.age"}},
        {"a refused archive unpacked after its decryption",
         [&] {
             // A name that says nothing of an archive: it is decrypted, then offered.
             wizard.OpenFiles({Q(AgeArchiveLeadingOut(dir / "evil.age"))});
             start().cmdNext->click();
             files().txtOut->setText(Q(dir / "evil"));
             files().cmdNext->click();
             password().txtPass->setText(Password);
             password().cmdNext->click();
             // The unpack button appears because of what the decrypted file holds, not its name.
             // Pressing it tries the unpacking that is then refused.
             ASSERT_TRUE(proc().cmdUnpack->isVisible());
             proc().cmdUnpack->click();
         },
         [&] {
             const std::string unpacking = "Не удалось распаковать архив.\r\n\r\n";
             EXPECT_EQ(messages.shown.size(), 1U);
             const std::string box = messages.shown.empty() ? "" : messages.shown[0].text;
             EXPECT_EQ(box.rfind(unpacking, 0), 0U) << box;
             EXPECT_NE(box.find("«../escape»"), std::string::npos) << box;
             return "Архив не распакован. " + box.substr(std::min(box.size(), unpacking.size()));
         },
         [] { return std::string(); },
         [] { return 0; },
         {"a.pdf", "b.jpg", "c", "evil", "evil.age", "evil.tar.age"}},
        {"a batch stopped after its first file",
         [&] {
             WriteFile(big, SampleBytes(bigSize, 9));
             messages.answers = {MsgAnswer::Yes};
             // Esc as soon as the first file is done, while the big one is under way.
             QTreeWidget* list = proc().results->list;
             // The connection fires Esc the moment row 0's outcome cell turns to encrypted while
             // the job runs. That way the stop lands during the big file.
             const QMetaObject::Connection stopper = QObject::connect(
                 list, &QTreeWidget::itemChanged, [&, list](QTreeWidgetItem* row, int column) {
                     if (proc().Running() && column == 1 && row == list->topLevelItem(0) &&
                         row->text(1) == QString::fromUtf8("зашифрован")) {
                         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                         QCoreApplication::sendEvent(&proc(), &esc);
                     }
                 });
             Go(true, {dir / "a.pdf", big}, dir.path());
             // Disconnected at once so that no later case is stopped by this handler.
             QObject::disconnect(stopper);
             EXPECT_EQ(Outcomes(),
                       (QStringList{QString::fromUtf8("зашифрован"),
                                    QString::fromUtf8("остановлен: файл-приемник не изменен")}));
         },
         [] {
             return std::string("Остановлено: завершено файлов 1 из 2 (готово: 1). Готовые файлы "
                                "сохранены, остальные не тронуты.");
         },
         [&] { return settled(3000 + bigSize, 3000); },
         [] { return -1; },
         {"a.pdf", "a.pdf.txt", "b.jpg", "big", "c", "evil", "evil.age", "evil.tar.age"}},
        {"a batch with failures",
         [&] {
             WriteFile(dir / "a.txt", Encrypted(0));
             // junk.txt is 4000 bytes that cannot decrypt, and gone.txt never exists. Both fail,
             // leaving out with just "a" and "c".
             WriteFile(dir / "junk.txt", std::string(4000, 'x'));
             WriteFile(dir / "c.txt", Encrypted(2));
             fs::create_directory(dir / "out");
             Go(false, {dir / "a.txt", dir / "junk.txt", dir / "gone.txt", dir / "c.txt"},
                dir / "out");
             std::set<std::string> results;
             for (const auto& entry : fs::directory_iterator(dir / "out")) {
                 results.insert(entry.path().filename().string());
             }
             EXPECT_EQ(results, (std::set<std::string>{"a", "c"}));
         },
         [] {
             return std::string("Готово файлов: 2 из 4, с ошибкой: 2 (причины — в списке итогов).");
         },
         [&] { return settled(doneBytes() + 4000, doneBytes()); },
         [&] { return ProgressBarModule::Percentage(doneBytes() + 4000, doneBytes()); },
         {"a.pdf", "a.pdf.txt", "a.txt", "b.jpg", "big", "c", "c.txt", "evil", "evil.age",
          "evil.tar.age", "expected.txt", "junk.txt", "out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        c.run();
        // The decryption before an unpacking is done whatever the unpacking's end.
        if (proc().cmdUnpack->isHidden()) {
            // Every case ends without success, so the heading reads as not done. The exception is
            // the unpack case, whose decryption itself succeeded.
            EXPECT_EQ(proc().Label1->text().toStdString(), "Не выполнено");
        }
        EXPECT_EQ(proc().lblStatus->text().toStdString(), c.status());
        // Screen readers hear the status line as it is.
        EXPECT_EQ(proc().lblStatus->accessibleName(), proc().lblStatus->text());
        if (const std::string line = c.line(); !line.empty()) {
            EXPECT_EQ(proc().Label2->text().toStdString(), line);
        }
        if (const int bar = c.bar(); bar >= 0) {
            EXPECT_EQ(BarPercent(), bar);
        }
        // No case ends with everything finished. The bar must therefore stay below 100 and never
        // be drawn full.
        EXPECT_LT(BarPercent(), 100);
        EXPECT_FALSE(BarFull());
        EXPECT_EQ(dir.Entries(), c.entries);
        // Back to the start page before the next case.
        proc().cmdNext->click();
    }
}

// A failure's reason, however long, is read whole: in the list, where it wraps and is the
// cell's name for screen readers, and in the box below the list, which follows the current
// row and which Tab reaches.
TEST_F(SeveralFilesTest, EachFailuresWholeReasonIsReachedByKeyboardAndScreenReaders) {
    // The 60 x's make the name long enough that its reason must wrap in the list. The file is
    // never created, so encrypting it fails.
    const fs::path gone = dir / (std::string(60, 'x') + "-нет-такого-файла-в-этой-папке.pdf");
    Go(true, {dir / "a.pdf", gone, dir / "c"}, dir.path());
    QTreeWidget* list = proc().results->list;
    QPlainTextEdit* details = proc().results->txtDetails;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    QTreeWidgetItem* failed = list->topLevelItem(1);
    const QString reason = failed->text(1);
    EXPECT_TRUE(reason.startsWith(QString::fromUtf8("ошибка: "))) << reason.toStdString();
    // The reason names the missing file's full path.
    EXPECT_TRUE(reason.contains(Q(gone))) << reason.toStdString();

    EXPECT_TRUE(CellNames(list).contains(reason));
    // A wrapped row is more than twice as tall as the one-line row of the first file.
    EXPECT_GT(list->visualItemRect(failed).height(),
              2 * list->visualItemRect(list->topLevelItem(0)).height());

    // The run ends on the first failure, shown whole below the list.
    EXPECT_EQ(list->currentItem(), failed);
    EXPECT_TRUE(details->isVisible());
    EXPECT_TRUE(details->toPlainText().contains(reason)) << details->toPlainText().toStdString();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(details);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->textInterface(), nullptr);
    // The text interface gives the box's whole text, from 0 to its character count, and it must
    // hold the full reason.
    EXPECT_TRUE(
        box->textInterface()->text(0, box->textInterface()->characterCount()).contains(reason));
    EXPECT_FALSE(box->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(box->state().readOnly);
    // Tab goes from the list to the details box and from there to the folder button.
    EXPECT_EQ(NextTabStop(list), details);
    EXPECT_EQ(NextTabStop(details), proc().results->cmdOpenFolder);
    // With tabChangesFocus set, Tab inside the plain-text box moves the focus on instead of typing
    // a tab character.
    EXPECT_TRUE(details->tabChangesFocus());

    // Another row chosen by keyboard: the box follows it.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    // After moving up, the box ends with the first row's outcome.
    EXPECT_TRUE(details->toPlainText().endsWith(QString::fromUtf8("зашифрован")))
        << details->toPlainText().toStdString();
}

// A folder among the sources is packed into one file and spoken of as a folder; its bytes
// count among those of the files finished without a fault.
TEST_F(SeveralFilesTest, AFolderAmongTheFilesIsSpokenOfAsAFolderAndCounted) {
    fs::create_directories(dir / "photos");
    WriteFile(dir / "photos" / "a.jpg", SampleBytes(20000, 7));
    // A bound socket in the folder cannot go into the archive. The folder is still packed, with a
    // warning.
    const BoundSocket listening(dir / "photos" / "s"); // cannot be stored: named
    fs::create_directory(dir / "out");
    WriteFile(dir / "out" / "a.pdf.age", "theirs"); // nobody said it may be replaced
    // Go leaves format and work factor alone, so the folder is packed as age with the quick work
    // factor set here.
    wizard.State.Job.format = CryptMod::FileFormat::Age;
    wizard.State.Job.workFactor = 10;
    Go(true, {dir / "photos", dir / "a.pdf"}, dir / "out");
    const QStringList outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 2);
    // The folder's outcome gives the packing together with the socket warning, naming the socket's
    // full path.
    EXPECT_EQ(outcomes[0].toStdString(),
              "упакована и зашифрована. Предупреждение: сокет «" + (dir / "photos" / "s").string() +
                  "» не упакован: сокеты (точки связи программ) в архив не сохраняются, папка "
                  "упакована без него.");
    // a.pdf fails because out/a.pdf.age exists and Go sets existing results to be refused.
    EXPECT_TRUE(outcomes[1].startsWith(QString::fromUtf8("ошибка: "))) << outcomes[1].toStdString();
    // Only the folder's 20000 bytes are done, out of 23000 with a.pdf's 3000. That is 20000 / 1024
    // ≈ 19.53 → 19,5 КБ and 23000 / 1024 ≈ 22.46 → 22,5 КБ; the socket adds nothing.
    EXPECT_EQ(proc().Label2->text().toStdString(),
              "Готово 19,5 КБ из 22,5 КБ: в счет только файлы, завершенные без ошибки");
    // The bar's percentage is whatever ProgressBarModule::Percentage gives for 23000 total and
    // 20000 done.
    EXPECT_EQ(BarPercent(), ProgressBarModule::Percentage(23000, 20000));
    EXPECT_TRUE(fs::exists(dir / "out" / "photos.tar.age"));
    EXPECT_EQ(ReadFile(dir / "out" / "a.pdf.age"), "theirs");
}

TEST_F(SeveralFilesTest, TheFilePageTakesSeveralFilesFromTheDialogOrADrop) {
    start().cmdNext->click();
    // The scripted dialog answers the next several-files request with the three sources.
    dialogs.lists = {sources};
    files().cmdViewIn->click();
    ASSERT_EQ(dialogs.requests.size(), 1U);
    EXPECT_EQ(dialogs.requests[0].purpose, platform::FileDialogRequest::Purpose::OpenSeveral);
    EXPECT_TRUE(files().SeveralSources());
    // With several sources the path box lists their names only, each in double quotes. The folder
    // they share is proposed as the target.
    EXPECT_EQ(files().txtIn->text(), QString::fromUtf8("\"a.pdf\" \"b.jpg\" \"c\""));
    EXPECT_EQ(files().txtOut->text(), Q(dir.path()));
    EXPECT_EQ(files().lstIn->count(), 3);
    EXPECT_FALSE(files().lstIn->isHidden());
    EXPECT_EQ(files().Label3->text(),
              QString::fromUtf8("&Укажите папку, куда будут записаны результаты:"));
    EXPECT_EQ(files().txtOut->accessibleName(),
              QString::fromUtf8("Укажите папку, куда будут записаны результаты"));
    files().cmdViewOut->click();
    EXPECT_EQ(dialogs.requests.back().purpose, platform::FileDialogRequest::Purpose::Folder);

    // A path typed by hand is one file again, with the one-file words.
    files().txtIn->setText(Q(dir / "a.pdf"));
    // setText does not emit textEdited, so the signal is emitted here by hand to act as typing.
    emit files().txtIn->textEdited(files().txtIn->text());
    EXPECT_FALSE(files().SeveralSources());
    EXPECT_TRUE(files().lstIn->isHidden());
    // With one source again, the proposal goes back to the single result a.pdf.txt beside it.
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.txt"));
    EXPECT_EQ(files().Label3->text(),
              QString::fromUtf8("&Укажите файл, куда будет записан результат:"));

    // Several dropped on the page; a folder among several is refused.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& source : sources) {
        urls << QUrl::fromLocalFile(source);
    }
    data.setUrls(urls);
    // The page must accept the drag entering with the three URLs. The drop is then sent to the
    // same box.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(files().txtIn, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(files().txtIn, &drop);
    EXPECT_TRUE(files().SeveralSources());
    EXPECT_EQ(files().lstIn->count(), 3);
    fs::create_directory(dir / "folder");
    // A folder together with another file is refused with one box, and the earlier three sources
    // stay in place.
    files().SetSources({sources[0], Q(dir / "folder")});
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text, "Папку можно выбрать только одну и без других файлов.");
    EXPECT_EQ(files().lstIn->count(), 3);
}

TEST_F(SeveralFilesTest, TheFilePageChecksEverySourceAndTheFolder) {
    struct Case {
        QStringList given;
        fs::path folder;
        std::string message;
    };
    // Three refusals: the second source is missing, the target folder does not exist, and a file
    // is given as the folder. The message ends with the missing source's path.
    const Case cases[] = {
        {{sources[0], Q(dir / "gone")},
         dir.path(),
         "Файл-источник не найден!\r\n\r\n" + (dir / "gone").string()},
        {sources, dir / "no such folder", "Папка-приемник не найдена!"},
        {sources, dir / "a.pdf", "Папка-приемник не найдена!"},
    };
    // The file page is reached once. Each refused case must leave it still shown.
    start().cmdNext->click();
    for (const Case& c : cases) {
        messages.shown.clear();
        files().SetSources(c.given);
        files().txtOut->setText(Q(c.folder));
        files().cmdNext->click();
        ASSERT_EQ(messages.shown.size(), 1U);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_TRUE(files().isVisible());
    }
}

TEST_F(SeveralFilesTest, NewControlsHaveTheirOwnAltLettersAndNames) {
    std::set<QString> used;
    // Every child with a text property is checked. Upper-casing makes Alt+а and Alt+А count as the
    // same letter, so such a pair fails as a duplicate.
    for (QWidget* control : files().findChildren<QWidget*>()) {
        const QString text = control->property("text").toString();
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty()) {
            EXPECT_TRUE(used.insert(key.toString().toUpper()).second)
                << "twice: " << key.toString().toStdString();
        }
    }
    EXPECT_EQ(QKeySequence::mnemonic(files().cmdFolderIn->text()), QKeySequence("Alt+А"));
    EXPECT_EQ(QKeySequence::mnemonic(files().lblFiles->text()), QKeySequence("Alt+Ф"));
    EXPECT_EQ(files().lblFiles->buddy(), files().lstIn);
    EXPECT_EQ(files().lstIn->accessibleName(), QString::fromUtf8("Выбранные файлы"));
    EXPECT_EQ(files().cmdFolderIn->accessibleName(), QString::fromUtf8("Обзор: папка-источник"));
    EXPECT_EQ(proc().results->list->accessibleName(), QString::fromUtf8("Итоги по файлам"));
    EXPECT_EQ(QKeySequence::mnemonic(proc().results->cmdOpenFolder->text()), QKeySequence("Alt+К"));
}

TEST(BatchProgressText, NamesTheFileAndTheBytes) {
    struct Case {
        std::size_t index;
        std::size_t count;
        std::uint64_t total;
        std::uint64_t done;
        const char* text;
    };
    // Index is zero-based: 1 is shown as file 2. Index 3 of 3, past the last, is shown as file 3
    // of 3. Sizes use binary units, so 1536 KiB of 3 MiB reads 1,5 МБ of 3,0 МБ.
    const Case cases[] = {
        {0, 3, 0, 0, "Файл 1 из 3 · 0 байт из 0 байт"},
        {1, 3, 3 * 1024 * 1024, 1536 * 1024, "Файл 2 из 3 · 1,5 МБ из 3,0 МБ"},
        {3, 3, 5ULL << 30, 5ULL << 30, "Файл 3 из 3 · 5,0 ГБ из 5,0 ГБ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wizard::BatchProgressText(c.index, c.count, c.total, c.done),
                  QString::fromUtf8(c.text));
    }
}

TEST(ResultNames, SeveralResultsGoIntoTheFirstOnesFolderAndAFolderIsPackedBesideItself) {
    // Several sources propose the folder of the first one, /d/e, whatever the others' folders are.
    EXPECT_EQ(wizard::ProposedFolder({"/d/e/a", "/x/b"}), "/d/e");
    // A trailing slash changes nothing: the folder is packed beside itself as name.tar.age.
    EXPECT_EQ(wizard::PackedFolderTarget("/d/photos/"), "/d/photos.tar.age");
    EXPECT_EQ(wizard::PackedFolderTarget("/d/photos"), "/d/photos.tar.age");
    struct Case {
        const char* source;
        bool packed;
        const char* unpackInto;
    };
    // ".tar.age" is recognised in any case, but "/d/.tar.age" has no name before it and is not a
    // packed folder. The proposed unpack folder drops ".tar.age", ".tar.txt" or a lone ".age", so
    // "/d/.tar.age" gives "/d/.tar".
    const Case cases[] = {
        {"/d/photos.tar.age", true, "/d/photos"},  {"/d/PHOTOS.TAR.AGE", true, "/d/PHOTOS"},
        {"/d/photos.tar.txt", false, "/d/photos"}, {"/d/.tar.age", false, "/d/.tar"},
        {"/d/photos.age", false, "/d/photos"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CryptMod::NamesPackedFolder(c.source), c.packed) << c.source;
        EXPECT_EQ(wizard::ProposedUnpackFolder(c.source), c.unpackInto) << c.source;
    }
}

namespace {

// Every file below folder with its content, by its path inside folder.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    // Folders and other non-regular entries map to "/". Two trees then compare equal only with the
    // same folders, empty ones included, and the same file contents.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        tree[name] = entry.is_regular_file() ? ReadFile(entry.path()) : std::string("/");
    }
    return tree;
}

} // namespace

TEST_F(SeveralFilesTest, AFolderIsPackedIntoOneAgeFileAndUnpackedBack) {
    fs::create_directories(dir / "photos" / "summer");
    WriteFile(dir / "photos" / "a.jpg", SampleBytes(20000, 7));
    WriteFile(dir / "photos" / "summer" / "b.jpg", SampleBytes(300, 8));

    // Given a folder alone, the wizard chooses encryption and proposes photos.tar.age beside it.
    wizard.OpenFiles({Q(dir / "photos")});
    EXPECT_TRUE(start().op[0]->isChecked());
    start().cmdNext->click();
    EXPECT_TRUE(files().FolderSource());
    EXPECT_FALSE(files().lblFolderWhy->isHidden());
    EXPECT_EQ(files().txtOut->text(), Q(dir / "photos.tar.age"));
    files().cmdNext->click();
    ASSERT_TRUE(password().isVisible());
    // The digit-line format is no choice for a folder: the age box is on and stays on.
    EXPECT_TRUE(password().chkAge->isChecked());
    EXPECT_FALSE(password().chkAge->isEnabled());
    EXPECT_FALSE(password().chkAge->toolTip().isEmpty());
    password().txtPass->setText(Password);
    password().cmdNext->click();
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    EXPECT_EQ(CryptMod::DetectFileFormat(dir / "photos.tar.age"),
              CryptMod::DetectedFormat::AgeBinary);

    // Back again: a file is a file again, and the age box the user's.
    proc().cmdNext->click();
    wizard.OpenFiles({Q(dir / "photos.tar.age")});
    // The packed file chooses decryption and offers unpacking, already checked.
    EXPECT_TRUE(start().op[1]->isChecked());
    start().cmdNext->click();
    EXPECT_FALSE(files().chkUnpack->isHidden());
    EXPECT_TRUE(files().chkUnpack->isChecked());
    // The packed folder is still there: a new folder is proposed, and one typed that is
    // there is refused, as nothing is ever mixed into it.
    EXPECT_EQ(files().txtOut->text(), Q(dir / "photos (2)"));
    files().txtOut->setText(Q(dir / "photos"));
    files().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Папка для распаковки уже существует. Укажите новое имя папки.");
    EXPECT_TRUE(files().isVisible());
    files().txtOut->setText(Q(dir / "restored"));
    // The box shown earlier for the existing folder is the only one; a successful unpack into
    // restored adds none.
    files().cmdNext->click();
    EXPECT_TRUE(password().chkAge->isEnabled());
    password().txtPass->setText(Password);
    password().cmdNext->click();
    EXPECT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(
        proc().lblStatus->text(),
        QString::fromUtf8("Операция проведена успешно! Архив распакован в папку «restored»."));
    // The restored tree matches the original, the nested summer folder included.
    EXPECT_EQ(Tree(dir / "restored"), Tree(dir / "photos"));

    // Without the box the archive itself is the result.
    proc().cmdNext->click();
    start().cmdNext->click();
    // The target is cleared before the source is given again. The proposal is still photos (2),
    // since photos and restored both exist.
    files().txtOut->clear();
    files().SetSource(Q(dir / "photos.tar.age"));
    EXPECT_EQ(files().txtOut->text(), Q(dir / "photos (2)"));
    files().chkUnpack->setChecked(false);
    // Unchecking the box proposes the archive itself, photos.tar, instead of a folder.
    EXPECT_EQ(files().txtOut->text(), Q(dir / "photos.tar"));
    files().cmdNext->click();
    password().txtPass->setText(Password);
    password().cmdNext->click();
    EXPECT_TRUE(CryptMod::IsTarFile(dir / "photos.tar"));
}

namespace {

// Enter on a page: its focused button, else its default one.
void PressEnter(QWidget& page) {
    // Enter goes to the page's focused widget, or to the page when nothing in it has focus.
    QTest::keyClick(page.focusWidget() != nullptr ? page.focusWidget() : &page, Qt::Key_Return);
}

} // namespace

// A packed folder opened with Enter alone goes into a new folder beside the one still
// there, holding the packed folder's files, not the packed folder again; Back then Next
// unpacks once more, into the next new folder, without a word about folders on the
// password page. The last page names the folder and opens it.
TEST_F(SeveralFilesTest, APackedFolderUnpacksIntoANewFolderWithEnterOnEveryPage) {
    PackFolder(dir / "Photos", "a.bin", dir / "Photos.tar.age");
    wizard.OpenFiles({Q(dir / "Photos.tar.age")});
    PressEnter(start());
    ASSERT_TRUE(files().isVisible());
    // Photos still exists, so the first proposal is Photos (2).
    EXPECT_EQ(files().txtOut->text(), Q(dir / "Photos (2)"));
    PressEnter(files());
    ASSERT_TRUE(password().isVisible());
    password().txtPass->setText(Password);
    PressEnter(password());
    ASSERT_TRUE(proc().isVisible());
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    EXPECT_EQ(Tree(dir / "Photos (2)"), Tree(dir / "Photos"));
    EXPECT_EQ(
        proc().lblStatus->text(),
        QString::fromUtf8("Операция проведена успешно! Архив распакован в папку «Photos (2)»."));
    EXPECT_EQ(proc().Command1->text(), QString::fromUtf8("&Открыть полученную папку"));
    // Enter on the last page opens the unpacked folder through the launcher.
    PressEnter(proc());
    ASSERT_EQ(launcher.started.size(), 1U);
    EXPECT_EQ(launcher.started[0].second, QStringList{Q(dir / "Photos (2)")});

    proc().cmdBack->click();
    ASSERT_TRUE(password().isVisible());
    // Back then Enter reuses the password already entered and unpacks again, into Photos (3).
    PressEnter(password());
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    ASSERT_TRUE(proc().isVisible());
    EXPECT_EQ(Tree(dir / "Photos (3)"), Tree(dir / "Photos"));
    EXPECT_EQ(
        proc().lblStatus->text(),
        QString::fromUtf8("Операция проведена успешно! Архив распакован в папку «Photos (3)»."));
    proc().cmdBack->click();
    password().cmdBack->click();
    // Two Backs return to the file page, which then proposes the next free name, Photos (4).
    EXPECT_EQ(files().txtOut->text(), Q(dir / "Photos (4)"));

    // A folder typed by hand: once made, the next run goes into the same name with " (2)".
    files().txtOut->setText(Q(dir / "copy"));
    PressEnter(files());
    password().txtPass->setText(Password);
    // The typed folder copy is made on the first run. After Back, the second run goes into copy
    // (2).
    PressEnter(password());
    proc().cmdBack->click();
    PressEnter(password());
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    EXPECT_EQ(Tree(dir / "copy"), Tree(dir / "Photos"));
    EXPECT_EQ(Tree(dir / "copy (2)"), Tree(dir / "Photos"));
    EXPECT_EQ(
        proc().lblStatus->text(),
        QString::fromUtf8("Операция проведена успешно! Архив распакован в папку «copy (2)»."));
}

TEST_F(SeveralFilesTest, AWrongPasswordUnpacksNothing) {
    PackFolder(dir / "photos", "a.jpg", dir / "photos.tar.age");
    wizard.OpenFiles({Q(dir / "photos.tar.age")});
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "restored"));
    files().cmdNext->click();
    // The wrong password causes exactly one box and no restored folder. The listing shows nothing
    // new beside the three sources and the packed folder.
    password().txtPass->setText("not the password");
    password().cmdNext->click();
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Не выполнено"));
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_FALSE(fs::exists(dir / "restored"));
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"a.pdf", "b.jpg", "c", "photos", "photos.tar.age"}));
}

TEST_F(SeveralFilesTest, WhatAPackedFolderLeftOutIsSaidWithItsSuccess) {
    fs::create_directories(dir / "photos");
    WriteFile(dir / "photos" / "a.jpg", SampleBytes(300, 7));
    const BoundSocket listening(dir / "photos" / "s");
    wizard.OpenFiles({Q(dir / "photos")});
    start().cmdNext->click();
    // The proposed target is taken as it is: Next without a typed folder.
    files().cmdNext->click();
    password().txtPass->setText(Password);
    password().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text().toStdString(),
              "Операция проведена успешно! Предупреждение: сокет «" +
                  (dir / "photos" / "s").string() +
                  "» не упакован: сокеты (точки связи программ) в архив не сохраняются, папка "
                  "упакована без него.");
    EXPECT_TRUE(fs::exists(dir / "photos.tar.age"));
}

TEST_F(SeveralFilesTest, ADecryptedArchiveIsOfferedForUnpackingIntoANewFolder) {
    // bundle.age packs a folder under a name with no ".tar", and a.pdf.age is a plain file sealed
    // with age.
    PackFolder(dir / "photos", "a.jpg", dir / "bundle.age");
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions age;
    age.format = CryptMod::FileFormat::Age;
    age.workFactor = 10; // quick to open; the wizard reads it from the file
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "a.pdf", dir / "a.pdf.age", Password.toStdString(),
                                      quiet, age));
    struct Case {
        const char* source;
        bool offered;
    };
    // The name says nothing of an archive: what is inside does.
    for (const Case& c : {Case{"a.pdf.age", false}, Case{"bundle.age", true}}) {
        wizard.OpenFiles({Q(dir / c.source)});
        start().cmdNext->click();
        // Neither name shows an archive, so the file page offers no unpacking before the run.
        EXPECT_TRUE(files().chkUnpack->isHidden());
        files().txtOut->setText(Q(dir / (std::string(c.source) + ".out")));
        files().cmdNext->click();
        password().txtPass->setText(Password);
        password().cmdNext->click();
        EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
        EXPECT_EQ(proc().cmdUnpack->isVisible(), c.offered) << c.source;
        if (c.offered) {
            // The folder is made first so its name is taken. The unpacking must then go to the (2)
            // name and leave this one empty.
            fs::create_directory(dir / "bundle.age.out.unpacked"); // taken: the next name is
            proc().cmdUnpack->click();
            EXPECT_EQ(proc().lblStatus->text(),
                      QString::fromUtf8("Архив распакован в папку «bundle.age.out.unpacked (2)»."));
            EXPECT_EQ(ReadFile(dir / "bundle.age.out.unpacked (2)" / "a.jpg"),
                      ReadFile(dir / "photos" / "a.jpg"));
            EXPECT_TRUE(fs::is_empty(dir / "bundle.age.out.unpacked"));
            // What the page offers to open is the folder now, and Enter opens it.
            EXPECT_EQ(proc().frame->title(), QString::fromUtf8("Операции с полученной папкой"));
            EXPECT_EQ(proc().Command1->text(), QString::fromUtf8("&Открыть полученную папку"));
            // The focus moves to the open-folder button, so Enter alone opens the unpacked folder.
            EXPECT_EQ(proc().focusWidget(), proc().Command1);
            QTest::keyClick(proc().focusWidget(), Qt::Key_Return);
            ASSERT_EQ(launcher.started.size(), 1U);
            EXPECT_EQ(launcher.started[0].second,
                      QStringList{Q(dir / "bundle.age.out.unpacked (2)")});
        }
        proc().cmdNext->click();
    }
    // Neither source causes any box, the offered unpacking included.
    EXPECT_TRUE(messages.shown.empty());
}

TEST(QtMessageBoxes, TheQuestionAboutResultsHasAnAnswerForAll) {
    platform::QtMessageBoxes boxes;
    // ScopedMessageBoxes makes the real Qt boxes answer MsgBox for this test.
    platform::ScopedMessageBoxes use(boxes);
    struct Case {
        QMessageBox::StandardButton press;
        MsgAnswer answer;
    };
    const Case cases[] = {{QMessageBox::Yes, MsgAnswer::Yes},
                          {QMessageBox::No, MsgAnswer::No},
                          {QMessageBox::YesToAll, MsgAnswer::YesToAll},
                          {QMessageBox::NoToAll, MsgAnswer::NoToAll}};
    for (const Case& c : cases) {
        QStringList buttons;
        // The handler records every button's text and presses the case's button, so MsgBox returns
        // without a user.
        WhenModalShown<QMessageBox>([&](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            box->button(c.press)->click();
        });
        EXPECT_EQ(platform::MsgBox("?", MsgKind::YesNoAllInformation), c.answer);
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("Да для &всех")))
            << buttons.join('|').toStdString();
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("Нет для вс&ех")));
        // Exactly four buttons, among them the two answers for all, each with its own Alt letter.
        EXPECT_EQ(buttons.size(), 4);
    }
}

TEST(QtMessageBoxes, EscAndTheCloseBoxAnswerNoToTheQuestionForAll) {
    platform::QtMessageBoxes boxes;
    platform::ScopedMessageBoxes use(boxes);
    // Two ways to dismiss the box: Esc, and closing it. Either must give No.
    const std::function<void(QMessageBox*)> ways[] = {
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QMessageBox* box) { box->close(); },
    };
    for (std::size_t i = 0; i < std::size(ways); ++i) {
        WhenModalShown<QMessageBox>([&](QMessageBox* box) {
            ways[i](box);
            // A box that stays open is answered Yes, so that the check fails, not hangs.
            QTimer::singleShot(50, box, [box] {
                if (box->isVisible()) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
        });
        EXPECT_EQ(platform::MsgBox("?", MsgKind::YesNoAllInformation), MsgAnswer::No) << i;
    }
}

TEST(ComDlg, RealDialogsChooseSeveralFilesOrAFolder) {
    TempDir dir;
    WriteFile(dir / "a.pdf", "a");
    WriteFile(dir / "b.pdf", "b");
    fs::create_directory(dir / "photos");
    QWidget page;
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Several names in quotes select both files at once in the real dialog.
        dialog->selectFile(QStringLiteral("\"a.pdf\" \"b.pdf\""));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The filter is a label and a pattern separated by a NUL character.
    const QString filter = QString::fromUtf8("Все файлы") + QChar(u'\0') + "*.*";
    EXPECT_EQ(ComDlg::ShowOpenFilesDialogInDir(&page, filter, "t", Q(dir.path())),
              (QStringList{Q(dir / "a.pdf"), Q(dir / "b.pdf")}));
    WhenModalShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        // In folder mode the directory opened is what is chosen on accept.
        dialog->setDirectory(Q(dir / "photos")); // opened, then chosen
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(ComDlg::ShowFolderDialogInDir(&page, "t", Q(dir.path())), Q(dir / "photos"));
    // A rejected dialog gives an empty list.
    WhenModalShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_TRUE(ComDlg::ShowOpenFilesDialogInDir(&page, filter, "t", Q(dir.path())).isEmpty());
}

TEST_F(SeveralFilesTest, AFolderIsCheckedBeforeThePasswordPage) {
    struct Case {
        bool encrypt;
        bool removed; // the folder went away after it was chosen
        const char* message;
    };
    // A folder removed after it was chosen is reported missing. A folder chosen for decryption is
    // refused, since folders can only be encrypted.
    const Case cases[] = {
        {true, true, "Папка-источник не найдена!"},
        {false, false,
         "Папку можно только зашифровать: выберите на первой странице \"Зашифровать файл\"."},
    };
    for (const Case& c : cases) {
        // The folder is made again in each case because the first case removes it.
        fs::create_directory(dir / "photos");
        start().op[c.encrypt ? 0 : 1]->setChecked(true);
        start().cmdNext->click();
        dialogs.paths = {Q(dir / "photos")};
        files().cmdFolderIn->click();
        EXPECT_EQ(dialogs.requests.back().purpose, platform::FileDialogRequest::Purpose::Folder);
        EXPECT_TRUE(files().FolderSource());
        if (c.removed) {
            fs::remove(dir / "photos");
        }
        messages.shown.clear();
        files().cmdNext->click();
        ASSERT_EQ(messages.shown.size(), 1U);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_TRUE(files().isVisible());
        // Back returns to the start page so the next case can choose its operation.
        files().cmdBack->click();
    }
}

TEST_F(SeveralFilesTest, TwoSourcesOfOneNameFromTwoFoldersAreRefusedBeforeAnythingIsWritten) {
    fs::create_directory(dir / "d1");
    fs::create_directory(dir / "d2");
    fs::create_directory(dir / "out");
    WriteFile(dir / "d1" / "x", "first");
    WriteFile(dir / "d2" / "x", "second");
    wizard.OpenFiles({Q(dir / "d1" / "x"), Q(dir / "d2" / "x")});
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "out"));
    files().cmdNext->click();
    // Both sources would give out/x.txt. The clash is refused on the file page with one box.
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файлы-источники «" + (dir / "d1" / "x").string() + "» и «" +
                  (dir / "d2" / "x").string() + "» дали бы один и тот же результат «" +
                  (dir / "out" / "x.txt").string() +
                  "». Переименуйте один из них или обработайте их отдельно.");
    EXPECT_TRUE(files().isVisible());
    // The processing page is never loaded and out stays empty, so nothing is written.
    EXPECT_FALSE(wizard.ProcessingPageLoaded());
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// A name that would split a line, drive a terminal or turn text around is shown as text
// wherever the wizard shows a name rather than a box to edit: the list of sources, the
// box naming a missing one, the results list and its tooltips.
TEST_F(SeveralFilesTest, HostileNamesAreShownWrittenOut) {
    // The names hold a line break with status-like text, a terminal escape, and a right-to-left
    // override. shown gives each written out as escapes.
    const std::string names[] = {"a\nГотово файлов: 3", "b\x1b[31m", "\u202Ec"};
    const std::string shown[] = {"a\\nГотово файлов: 3", "b\\x1B[31m", "\\u{202E}c"};
    QStringList given;
    for (const std::string& name : names) {
        WriteFile(dir / name, SampleBytes(500, 1));
        given << Q(dir / name);
    }
    // Appending an empty element gives dir with a trailing separator, the prefix of every full
    // path shown.
    const std::string folder = (dir / "").string();
    fs::create_directory(dir / "out");
    wizard.OpenFiles(given);
    start().cmdNext->click();
    ASSERT_EQ(files().lstIn->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files().lstIn->item(i)->text().toStdString(), folder + shown[i]);
    }

    // Removing the first source makes the file page report it missing, with its name written out.
    fs::remove(dir / names[0]);
    files().txtOut->setText(Q(dir / "out"));
    files().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файл-источник не найден!" + std::string(platform::DoubleBreak) + folder + shown[0]);

    // The source is made again; the same page then goes on.
    WriteFile(dir / names[0], SampleBytes(500, 1));
    files().cmdNext->click();
    password().txtPass->setText(Password);
    password().cmdNext->click();
    ASSERT_TRUE(proc().isVisible());
    EXPECT_EQ(Outcomes(), QStringList(3, QString::fromUtf8("зашифрован")));
    QTreeWidget* list = proc().results->list;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0).toStdString(), shown[i]);
        EXPECT_EQ(list->topLevelItem(i)->toolTip(0).toStdString(), folder + shown[i]);
        // The results on disk keep the raw names, with ".txt" appended.
        EXPECT_TRUE(fs::exists(dir / "out" / (names[i] + ".txt"))) << shown[i];
    }
}

TEST_F(SeveralFilesTest, TheFormatOfTheLastEncryptionIsRememberedButNotTheAgeAFolderForces) {
    const QString weak = QString::fromUtf8("Без age защита слабая: лишь для обмена с прежней "
                                           "программой.");
    const QString folderAge = QString::fromUtf8("Папка всегда шифруется в формате age");
    fs::create_directories(dir / "photos");
    WriteFile(dir / "photos" / "a.jpg", SampleBytes(2000, 7));
    // One wizard after another, as the program started again: each encrypts `source` with
    // the age box as `age` wants it (left as it is when nullopt), and tells how it found
    // the box.
    struct Found {
        bool checked;
        bool enabled;
        QString note; // the line beside the box; "" when hidden
        fs::path result;
    };
    // Each call builds a fresh Wizard, as the program started again. Whatever it finds in the age
    // box was therefore carried from one Wizard object to the next.
    const auto encrypt = [&](const fs::path& source, std::optional<bool> age) {
        wizard::Wizard again;
        again.OnEnd = [] {};
        again.State.Job.workFactor = 10;
        again.OpenFiles({Q(source)});
        again.StartPage().cmdNext->click();
        again.FilePage().cmdNext->click();
        wizard::frmStep2& page = again.PasswordPage();
        EXPECT_TRUE(page.isVisible());
        // The note is read only while visible, so a hidden note is recorded as an empty string.
        Found found{page.chkAge->isChecked(),
                    page.chkAge->isEnabled(),
                    page.lblFormatNote->isVisible() ? page.lblFormatNote->text() : QString(),
                    {}};
        if (age) {
            page.chkAge->setChecked(*age);
        }
        page.txtPass->setText(Password);
        page.cmdNext->click();
        // The result is the path left in the file page's target box, turned into a native path.
        found.result = util::ToNativePath(again.FilePage().txtOut->text());
        EXPECT_EQ(again.ProcessingPage().lblStatus->text(),
                  QString::fromUtf8("Операция проведена успешно!"));
        return found;
    };
    // First use: digit lines, said to protect weakly.
    Found found = encrypt(dir / Names[0], true);
    EXPECT_FALSE(found.checked);
    EXPECT_EQ(found.note, weak);
    EXPECT_EQ(CryptMod::DetectFileFormat(found.result), CryptMod::DetectedFormat::AgeBinary);
    // The next time, age as last chosen, and the name proposed for it.
    found = encrypt(dir / Names[1], false);
    EXPECT_TRUE(found.checked);
    EXPECT_TRUE(found.note.isEmpty());
    EXPECT_EQ(found.result.extension(), ".txt");
    EXPECT_EQ(CryptMod::DetectFileFormat(found.result), CryptMod::DetectedFormat::DigitLines);
    // A folder locks the box on age and says why, on the page...
    found = encrypt(dir / "photos", std::nullopt);
    EXPECT_TRUE(found.checked);
    EXPECT_FALSE(found.enabled);
    EXPECT_EQ(found.note, folderAge);
    EXPECT_EQ(CryptMod::DetectFileFormat(found.result), CryptMod::DetectedFormat::AgeBinary);
    // ...but the choice of digit lines stays for files.
    found = encrypt(dir / Names[2], std::nullopt);
    EXPECT_FALSE(found.checked);
    EXPECT_TRUE(found.enabled);
    EXPECT_EQ(found.note, weak);

    // Within one wizard too: after a folder, a file finds the box as the user left it.
    wizard.OpenFiles({Q(dir / "photos")});
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "photos-2.tar.age"));
    files().cmdNext->click();
    // The locked box explains itself in its accessible description.
    EXPECT_FALSE(password().chkAge->isEnabled());
    EXPECT_TRUE(password().chkAge->accessibleDescription().contains(folderAge));
    password().cmdBack->click();
    // With a file instead of the folder, the box is enabled again and unchecked, with the weak
    // note on the page and in the description.
    files().SetSource(Q(dir / Names[0]));
    files().txtOut->setText(Q(dir / "again.txt"));
    files().cmdNext->click();
    EXPECT_TRUE(password().chkAge->isEnabled());
    EXPECT_FALSE(password().chkAge->isChecked());
    EXPECT_EQ(password().lblFormatNote->text(), weak);
    EXPECT_TRUE(password().chkAge->accessibleDescription().contains(weak));
}

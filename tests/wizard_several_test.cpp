// The wizard with several files at once: one password for all, a result for each in one
// folder, the question about results already there answered once for all, a failure or
// a stop that keeps what is finished. Runs without a display.
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "cipher/FileCipher.h"
#include "wizard/BatchResults.h"
#include "wizard/BatchRun.h"
#include "wizard/PathEdit.h"
#include "wizard/Shape.h"
#include "wizard/TargetName.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

using namespace testing_support;
using platform::MsgAnswer;
using platform::MsgKind;

namespace {

const QString Password = QString::fromUtf8("пароль-1234");

class SeveralFilesTest : public ::testing::Test {
protected:
    SeveralFilesTest() {
        wizard.OnEnd = [] {};
        wizard.Start();
        for (int i = 0; i < 3; ++i) {
            const fs::path source = dir / Names[i];
            WriteFile(source, SampleBytes(3000 + 1000 * i, i + 1));
            sources << Q(source);
        }
    }

    wizard::frmStart& start() { return wizard.StartPage(); }
    wizard::frmStep1& files() { return wizard.FilePage(); }
    wizard::frmStep2& password() { return wizard.PasswordPage(); }
    wizard::frmProc& proc() { return wizard.ProcessingPage(); }

    // Gives the files as the desktop does, goes on to the password page with the target
    // folder given, and runs.
    void Run(const QStringList& given, const fs::path& folder) {
        wizard.OpenFiles(given);
        start().cmdNext->click();
        files().txtOut->setText(Q(folder));
        files().cmdNext->click();
        ASSERT_TRUE(password().isVisible());
        password().txtPass->setText(Password);
        password().cmdNext->click();
        ASSERT_TRUE(proc().isVisible());
    }
    QStringList Outcomes() const {
        QStringList texts;
        QTreeWidget* list = wizard.ProcessingPageLoaded()
                                ? const_cast<wizard::Wizard&>(wizard).ProcessingPage().results->list
                                : nullptr;
        for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i) {
            texts << list->topLevelItem(i)->text(1);
        }
        return texts;
    }
    std::string Encrypted(int i) {
        CryptMod::NullProgress quiet;
        const fs::path expected = dir / "expected.txt";
        fs::remove(expected);
        EXPECT_TRUE(CryptMod::EncryptFile(dir / Names[i], expected, Password.toStdString(), quiet));
        return ReadFile(expected);
    }

    static constexpr const char* Names[] = {"a.pdf", "b.jpg", "c"};
    TempDir dir;
    QStringList sources;
    RecordingMessageBoxes messages;
    RecordingLauncher launcher;
    ScriptedDialogs dialogs;
    wizard::Wizard wizard;
};

} // namespace

TEST_F(SeveralFilesTest, EachFileGetsItsOwnResultAndDecryptsBackWithOnePassword) {
    Run(sources, dir.path());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Готово"));
    EXPECT_EQ(Outcomes(), QStringList(3, QString::fromUtf8("зашифрован")));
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
    Run(encrypted, dir / "back");
    EXPECT_TRUE(start().op[1]->isChecked());
    EXPECT_EQ(Outcomes(), QStringList(3, QString::fromUtf8("расшифрован")));
    for (const char* name : Names) {
        EXPECT_EQ(ReadFile(dir / "back" / name), ReadFile(dir / name)) << name;
    }
    EXPECT_EQ(proc().focusWidget(), proc().results->cmdOpenFolder);
    proc().results->cmdOpenFolder->click();
    ASSERT_EQ(launcher.started.size(), 1U);
    EXPECT_EQ(launcher.started[0].second, QStringList{Q(dir / "back")});
}

TEST_F(SeveralFilesTest, ResultsAlreadyThereAreAskedAboutWithAnAnswerForAll) {
    const QString replaced = QString::fromUtf8("зашифрован");
    const QString kept = QString::fromUtf8("пропущен: результат уже был и оставлен");
    struct Case {
        std::vector<MsgAnswer> answers;
        std::size_t questions;
        QStringList outcomes;
    };
    const Case cases[] = {
        {{MsgAnswer::YesToAll}, 1, {replaced, replaced, replaced}},
        {{MsgAnswer::NoToAll}, 1, {kept, kept, kept}},
        {{MsgAnswer::No, MsgAnswer::YesToAll}, 2, {kept, replaced, replaced}},
        {{MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes}, 3, {replaced, kept, replaced}},
    };
    for (const Case& c : cases) {
        for (const char* name : Names) {
            WriteFile(dir / (std::string(name) + ".txt"), "old");
        }
        messages.shown.clear();
        messages.answers = c.answers;
        Run(sources, dir.path());
        ASSERT_EQ(messages.shown.size(), c.questions);
        EXPECT_EQ(messages.shown[0].kind, MsgKind::YesNoAllInformation);
        EXPECT_EQ(messages.shown[0].text,
                  "Файл-приемник «a.pdf.txt» уже существует. Удалить его и записать новый?");
        EXPECT_EQ(Outcomes(), c.outcomes);
        for (int i = 0; i < 3; ++i) {
            const std::string result = ReadFile(dir / (std::string(Names[i]) + ".txt"));
            EXPECT_EQ(result, c.outcomes[i] == kept ? "old" : Encrypted(i)) << Names[i];
        }
        EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Готово"));
        proc().cmdNext->click();
    }
}

TEST_F(SeveralFilesTest, AFailureKeepsFinishedResultsTheCurrentTargetAndTheRestUntouched) {
    // The second file is no encrypted file: its decryption fails on its first line.
    WriteFile(dir / "a.txt", Encrypted(0));
    WriteFile(dir / "b.txt", "not digits\r\n");
    WriteFile(dir / "c.txt", Encrypted(2));
    fs::create_directory(dir / "out");
    WriteFile(dir / "out" / "b", "old b");
    messages.answers = {MsgAnswer::Yes};
    wizard.OpenFiles({Q(dir / "a.txt"), Q(dir / "b.txt"), Q(dir / "c.txt")});
    EXPECT_TRUE(start().op[0]->isChecked()); // not all of them are encrypted files
    start().op[1]->setChecked(true);
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "out"));
    files().cmdNext->click();
    password().txtPass->setText(Password);
    password().cmdNext->click();

    EXPECT_EQ(ReadFile(dir / "out" / "a"), ReadFile(dir / "a.pdf"));
    EXPECT_EQ(ReadFile(dir / "out" / "b"), "old b");
    EXPECT_FALSE(fs::exists(dir / "out" / "c"));
    ASSERT_EQ(Outcomes().size(), 3);
    EXPECT_EQ(Outcomes()[0], QString::fromUtf8("расшифрован"));
    EXPECT_TRUE(Outcomes()[1].startsWith(QString::fromUtf8("ошибка: ")))
        << Outcomes()[1].toStdString();
    EXPECT_EQ(Outcomes()[2], QString::fromUtf8("не обработан"));
    ASSERT_EQ(messages.shown.size(), 2U); // the question about b, then the failure
    EXPECT_EQ(messages.shown[1].kind, MsgKind::OkExclamation);
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Не выполнено"));
    EXPECT_EQ(proc().lblStatus->text(),
              QString::fromUtf8("Ошибка в файле b.txt: готовые файлы сохранены, остальные не "
                                "тронуты."));
    EXPECT_EQ(proc().focusWidget(), proc().cmdBack);
    EXPECT_TRUE(proc().results->cmdOpenFolder->isEnabled()); // a is there to be seen
}

TEST_F(SeveralFilesTest, EscDuringTheRunStopsItAndKeepsWhatIsFinished) {
    for (int i = 0; i < 3; ++i) {
        WriteFile(dir / Names[i], SampleBytes(3'000'000, i + 1));
    }
    messages.answers = {MsgAnswer::Yes};
    bool pressed = false;
    std::function<void()> pressEsc = [&] {
        if (!proc().Running()) {
            QTimer::singleShot(5, pressEsc);
            return;
        }
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&proc(), &esc);
    };
    QTimer::singleShot(5, pressEsc);
    Run(sources, dir.path());
    ASSERT_TRUE(pressed);
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(proc().lblStatus->text(),
              QString::fromUtf8("Остановлено: готовые файлы сохранены, остальные не тронуты."));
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
    EXPECT_NE(outcomes[2], QString::fromUtf8("зашифрован"));
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Не выполнено"));
}

TEST_F(SeveralFilesTest, TheFilePageTakesSeveralFilesFromTheDialogOrADrop) {
    start().cmdNext->click();
    dialogs.lists = {sources};
    files().cmdViewIn->click();
    ASSERT_EQ(dialogs.requests.size(), 1U);
    EXPECT_EQ(dialogs.requests[0].purpose, platform::FileDialogRequest::Purpose::OpenSeveral);
    EXPECT_TRUE(files().SeveralSources());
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
    emit files().txtIn->textEdited(files().txtIn->text());
    EXPECT_FALSE(files().SeveralSources());
    EXPECT_TRUE(files().lstIn->isHidden());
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
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(files().txtIn, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(files().txtIn, &drop);
    EXPECT_TRUE(files().SeveralSources());
    EXPECT_EQ(files().lstIn->count(), 3);
    fs::create_directory(dir / "folder");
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
    const Case cases[] = {
        {{sources[0], Q(dir / "gone")},
         dir.path(),
         "Файл-источник не найден!\r\n\r\n" + (dir / "gone").string()},
        {sources, dir / "no such folder", "Папка-приемник не найдена!"},
        {sources, dir / "a.pdf", "Папка-приемник не найдена!"},
    };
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

namespace {

// Runs that record which items they were given and answer from a table.
struct ScriptedRuns {
    std::vector<CryptMod::Result> answers;
    std::vector<std::string> ran;
    wizard::RunOne Run() {
        return [this](const wizard::BatchItem& item, CryptMod::ProgressReporter& progress) {
            ran.push_back(item.source.filename().string());
            progress.Report(1000, 500);
            progress.Report(1000, 1000);
            CryptMod::Result result = answers.front();
            answers.erase(answers.begin());
            return result;
        };
    }
};

class ScriptedBatchProgress final : public wizard::BatchProgress {
public:
    void Report(std::size_t index, std::size_t, std::uint64_t total, std::uint64_t done) override {
        reports.push_back({index, total, done});
    }
    bool StopRequested() override {
        return stopAfterReports > 0 && reports.size() >= stopAfterReports;
    }
    struct Seen {
        std::size_t index;
        std::uint64_t total;
        std::uint64_t done;
    };
    std::vector<Seen> reports;
    std::size_t stopAfterReports = 0;
};

} // namespace

TEST(RunBatch, AFailureOrAStopEndsTheBatchAndLeavesTheRestWaiting) {
    TempDir dir;
    std::vector<wizard::BatchItem> items;
    for (const char* name : {"a", "b", "c", "d"}) {
        WriteFile(dir / name, std::string(1000, 'x'));
        items.push_back({dir / name, dir / (std::string(name) + ".out")});
    }
    items[1].skip = true;
    using wizard::ItemOutcome;
    const CryptMod::Result ok;
    const CryptMod::Result failed(CryptMod::Failure{CryptMod::Cause::NotDigitLine});
    const CryptMod::Result stopped(CryptMod::Failure{CryptMod::Cause::Stopped});
    struct Case {
        std::vector<CryptMod::Result> answers;
        std::size_t stopAfterReports; // 0: never
        std::vector<std::string> ran;
        std::vector<ItemOutcome> outcomes;
    };
    const Case cases[] = {
        {{ok, ok, ok},
         0,
         {"a", "c", "d"},
         {ItemOutcome::Done, ItemOutcome::Skipped, ItemOutcome::Done, ItemOutcome::Done}},
        {{ok, failed},
         0,
         {"a", "c"},
         {ItemOutcome::Done, ItemOutcome::Skipped, ItemOutcome::Failed, ItemOutcome::Waiting}},
        {{stopped},
         0,
         {"a"},
         {ItemOutcome::Stopped, ItemOutcome::Waiting, ItemOutcome::Waiting, ItemOutcome::Waiting}},
        // A stop asked for once the first file is through: the next one is not begun.
        {{ok},
         3,
         {"a"},
         {ItemOutcome::Done, ItemOutcome::Skipped, ItemOutcome::Waiting, ItemOutcome::Waiting}},
    };
    for (const Case& c : cases) {
        std::vector<wizard::BatchItem> run = items;
        ScriptedRuns runs{c.answers, {}};
        ScriptedBatchProgress progress;
        progress.stopAfterReports = c.stopAfterReports;
        wizard::RunBatch(run, runs.Run(), progress);
        EXPECT_EQ(runs.ran, c.ran);
        for (std::size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(run[i].outcome, c.outcomes[i]) << i;
        }
        EXPECT_EQ(run[2].failure.has_value(), c.outcomes[2] == ItemOutcome::Failed);
    }
}

TEST(RunBatch, ReportsTheBytesOfAllFilesThatAreRun) {
    TempDir dir;
    std::vector<wizard::BatchItem> items;
    for (const char* name : {"a", "b"}) {
        WriteFile(dir / name, std::string(1000, 'x'));
        items.push_back({dir / name, dir / (std::string(name) + ".out")});
    }
    ScriptedRuns runs{{CryptMod::Result(), CryptMod::Result()}, {}};
    ScriptedBatchProgress progress;
    wizard::RunBatch(items, runs.Run(), progress);
    std::vector<std::pair<std::size_t, std::uint64_t>> seen;
    for (const auto& report : progress.reports) {
        EXPECT_EQ(report.total, 2000U);
        seen.emplace_back(report.index, report.done);
    }
    const std::vector<std::pair<std::size_t, std::uint64_t>> expected = {
        {0, 0}, {0, 500}, {0, 1000}, {1, 1000}, {1, 1500}, {1, 2000}, {2, 2000}};
    EXPECT_EQ(seen, expected);
}

TEST(BatchProgressText, NamesTheFileAndTheBytes) {
    struct Case {
        std::size_t index;
        std::size_t count;
        std::uint64_t total;
        std::uint64_t done;
        const char* text;
    };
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

TEST(ResultNames, SeveralResultsGoIntoTheirFolderAndAFolderIsPackedBesideItself) {
    EXPECT_EQ(wizard::ResultInFolder("/d/a.pdf", "/out", true, true), "/out/a.pdf.age");
    EXPECT_EQ(wizard::ResultInFolder("/d/a.pdf.txt", "/out", false, false), "/out/a.pdf");
    EXPECT_EQ(wizard::ProposedFolder({"/d/e/a", "/x/b"}), "/d/e");
    EXPECT_EQ(wizard::PackedFolderTarget("/d/photos/"), "/d/photos.tar.age");
    EXPECT_EQ(wizard::PackedFolderTarget("/d/photos"), "/d/photos.tar.age");
    struct Case {
        const char* source;
        bool packed;
        const char* unpackInto;
    };
    const Case cases[] = {
        {"/d/photos.tar.age", true, "/d/photos"},
        {"/d/PHOTOS.TAR.AGE", true, "/d/PHOTOS"},
        {"/d/photos.tar.txt", false, "/d/photos"},
        {"/d/.tar.age", false, "/d/.tar"},
        {"/d/photos.age", false, "/d/photos"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wizard::NamesPackedFolder(c.source), c.packed) << c.source;
        EXPECT_EQ(wizard::ProposedUnpackFolder(c.source), c.unpackInto) << c.source;
    }
}

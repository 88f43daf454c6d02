// The wizard started by a file manager's action (velmora --encrypt/--decrypt/--unpack):
// it opens at the password page with the job the file page would have made, one «Назад»
// from the file page; what will not do is told once, on the file page. Runs without a
// display.
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FolderCipher.h"
#include "wizard/PathEdit.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace testing_support;
using platform::MsgAnswer;
using wizard::FileAction;

namespace {

// One password serves every encrypted fixture and the unpack run, and its Cyrillic letters make it
// a non-ASCII password.
const std::string Password = "пароль-1234";

class ActionWizardTest : public ::testing::Test {
protected:
    // Each test starts from plain files, a folder and three encrypted results made from them.
    // These are an age file, a default-format file whose name ends in .txt, and a packed folder
    // ending in .tar.age, which is the only shape the unpack action accepts.
    ActionWizardTest() {
        WriteFile(dir / "a.pdf", SampleBytes(3000, 1));
        WriteFile(dir / "b.jpg", SampleBytes(2000, 2));
        WriteFile(dir / "notes.txt", "a shopping list\n");
        fs::create_directories(dir / "photos");
        WriteFile(dir / "photos" / "c.bin", SampleBytes(1000, 3));
        CryptMod::NullProgress quiet;
        CryptMod::EncryptOptions age;
        age.format = CryptMod::FileFormat::Age;
        // A work factor of 10 keeps each encryption quick enough for a fixture built before every
        // test.
        age.workFactor = 10;
        EXPECT_TRUE(CryptMod::EncryptFile(dir / "a.pdf", dir / "mail.age", Password, quiet, age));
        EXPECT_TRUE(CryptMod::EncryptFile(dir / "b.jpg", dir / "scan.bin.txt", Password, quiet));
        EXPECT_TRUE(
            CryptMod::EncryptFolder(dir / "photos", dir / "album.tar.age", Password, quiet, age));
    }

    // Turns bare names into full paths in the test folder, keeping the order given.
    QStringList Paths(std::initializer_list<const char*> names) const {
        QStringList paths;
        for (const char* name : names) {
            paths << Q(dir / name);
        }
        return paths;
    }

    TempDir dir;
    RecordingMessageBoxes messages;
};

// Every wizard here gets an empty OnEnd, so its ending runs no outside handler.
std::unique_ptr<wizard::Wizard> NewWizard() {
    auto made = std::make_unique<wizard::Wizard>();
    made->OnEnd = [] {};
    return made;
}

// The job a user makes by walking: the files given, the operation chosen on the start
// page, Next on it and on the file page with what it proposed.
CryptMod::Job WalkedJob(const QStringList& paths, bool encrypt) {
    // The walk runs on a separate wizard, so its job can be compared with the one StartAction
    // builds without either run disturbing the other.
    const auto walked = NewWizard();
    walked->OpenFiles(paths);
    walked->Start();
    // op[0] is the encrypt option and op[1] the decrypt one, and unpack is walked as a decrypt.
    walked->StartPage().op[encrypt ? 0 : 1]->setChecked(true);
    walked->StartPage().cmdNext->click();
    walked->FilePage().cmdNext->click();
    // Reaching the password page means the file page's checks passed, so the returned job is
    // complete.
    EXPECT_TRUE(walked->PasswordPage().isVisible());
    return walked->State.Job;
}

} // namespace

TEST_F(ActionWizardTest, AnActionOpensThePasswordPageWithTheJobTheFilePageWouldMake) {
    const struct {
        FileAction action;
        QStringList paths;
        bool unpack;
    } cases[] = {
        {FileAction::Encrypt, Paths({"a.pdf"}), false},
        {FileAction::Encrypt, Paths({"a.pdf", "b.jpg"}), false},
        {FileAction::Encrypt, Paths({"photos"}), false},
        {FileAction::Decrypt, Paths({"mail.age"}), false},
        {FileAction::Decrypt, Paths({"mail.age", "scan.bin.txt"}), false},
        {FileAction::Unpack, Paths({"album.tar.age"}), true},
    };
    for (const auto& c : cases) {
        // The joined paths label the output when a case fails.
        const QString named = c.paths.join(QLatin1Char(' '));
        const bool encrypt = c.action == FileAction::Encrypt;
        // The messages are cleared before the walk, so a message from either the walk or the
        // action fails the case.
        messages.shown.clear();
        const CryptMod::Job expected = WalkedJob(c.paths, encrypt);
        const auto started = NewWizard();
        started->StartAction(c.action, c.paths);
        // The streamed messages.shown[0] is only evaluated when the expectation fails, that is,
        // when something was shown.
        EXPECT_TRUE(messages.shown.empty()) << named.toStdString() << messages.shown[0].text;
        EXPECT_TRUE(started->PasswordPage().isVisible()) << named.toStdString();
        EXPECT_FALSE(started->FilePage().isVisible());
        EXPECT_FALSE(started->StartPage().isVisible());
        const CryptMod::Job& job = started->State.Job;
        // There is one source per path given, so a folder stays a single source rather than a list
        // of its files.
        EXPECT_EQ(job.sources.size(), static_cast<std::size_t>(c.paths.size()));
        EXPECT_FALSE(started->State.TargetFile().isEmpty());
        EXPECT_EQ(job.operation,
                  encrypt ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt);
        EXPECT_EQ(job.sources, expected.sources) << named.toStdString();
        EXPECT_EQ(job.target, expected.target) << named.toStdString();
        EXPECT_EQ(job.into, expected.into) << named.toStdString();
        EXPECT_EQ(job.format, expected.format) << named.toStdString();
        EXPECT_EQ(job.unpack, c.unpack) << named.toStdString();
        EXPECT_EQ(job.unpack, expected.unpack);
        // The action must leave the target marked as checked, just as walking past the file page
        // does.
        EXPECT_TRUE(started->State.TargetChecked);

        // Back: the file page as the walk left it, then the start page with the action's
        // operation chosen.
        const QString target = started->FilePage().txtOut->text();
        // Back must return to the file page with the target text the action proposed, not a new
        // proposal.
        started->PasswordPage().cmdBack->click();
        ASSERT_TRUE(started->FilePage().isVisible());
        EXPECT_EQ(started->FilePage().txtOut->text(), target);
        // The file page's heading follows the action's operation, so the page is set up as if it
        // had been walked to.
        EXPECT_TRUE(started->FilePage().Label1->text().startsWith(
            encrypt ? QStringLiteral("Зашифровать") : QStringLiteral("Расшифровать")))
            << started->FilePage().Label1->text().toStdString();
        started->FilePage().cmdBack->click();
        ASSERT_TRUE(started->StartPage().isVisible());
        EXPECT_TRUE(started->StartPage().op[encrypt ? 0 : 1]->isChecked());
        // Walking forward again must reach the same target, which shows that going back changed
        // nothing in the job.
        started->StartPage().cmdNext->click();
        started->FilePage().cmdNext->click();
        EXPECT_TRUE(started->PasswordPage().isVisible());
        EXPECT_EQ(started->State.Job.target, expected.target);
        EXPECT_TRUE(messages.shown.empty()) << named.toStdString();
    }
}

// Unpack needs only the password. Next on the password page runs the job, and album.tar.age is
// unpacked into a folder next to it named album, without the .tar.age ending.
TEST_F(ActionWizardTest, AnUnpackActionRunsWithThePasswordAlone) {
    const auto started = NewWizard();
    started->StartAction(FileAction::Unpack, Paths({"album.tar.age"}));
    ASSERT_TRUE(started->PasswordPage().isVisible());
    started->PasswordPage().txtPass->setText(QString::fromStdString(Password));
    started->PasswordPage().cmdNext->click();
    ASSERT_TRUE(started->ProcessingPage().isVisible());
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    // album.tar.age was packed from photos, so its unpacked file must match the original byte for
    // byte.
    EXPECT_EQ(ReadFile(dir / "album" / "c.bin"), ReadFile(dir / "photos" / "c.bin"));
}

// What does not fit the action, or what the file page's checks refuse, is said once on
// the file page; the operation stays the action's.
TEST_F(ActionWizardTest, WhatWillNotDoIsToldOnceOnTheFilePage) {
    // a.pdf.txt is the target proposed for encrypting a.pdf. The last case therefore meets the
    // overwrite question, and answering No there must keep this content.
    WriteFile(dir / "a.pdf.txt", "keep");
    const struct {
        FileAction action;
        QStringList paths;
        std::vector<MsgAnswer> answers;
        std::string said;
    } cases[] = {
        {FileAction::Decrypt,
         Paths({"notes.txt"}),
         {},
         "Файл «notes.txt» не зашифрован: расшифровывать в нем нечего. Чтобы зашифровать его, "
         "нажмите \"Назад\" и выберите \"Зашифровать файл\"."},
        {FileAction::Decrypt,
         Paths({"mail.age", "notes.txt"}),
         {},
         "Файл «notes.txt» не зашифрован: расшифровывать в нем нечего. Чтобы зашифровать его, "
         "нажмите \"Назад\" и выберите \"Зашифровать файл\"."},
        {FileAction::Unpack,
         Paths({"mail.age"}),
         {},
         "Файл «mail.age» не упакованная папка (такие файлы оканчиваются на .tar.age): его "
         "можно только расшифровать в файл."},
        {FileAction::Unpack,
         Paths({"notes.txt"}),
         {},
         "Файл «notes.txt» не зашифрован: расшифровывать в нем нечего. Чтобы зашифровать его, "
         "нажмите \"Назад\" и выберите \"Зашифровать файл\"."},
        {FileAction::Encrypt, Paths({"missing.pdf"}), {}, "Файл-источник не найден!"},
        {FileAction::Decrypt, Paths({"missing.age"}), {}, "Файл-источник не найден!"},
        {FileAction::Encrypt,
         Paths({"a.pdf"}),
         {MsgAnswer::No},
         "Файл-приемник уже существует. Удалить его и записать новый?"},
    };
    for (const auto& c : cases) {
        const QString named = c.paths.join(QLatin1Char(' '));
        messages.shown.clear();
        // Answers are used by the questions in order, so cases with no answers expect only a
        // notice.
        messages.answers = c.answers;
        const auto started = NewWizard();
        started->StartAction(c.action, c.paths);
        // Exactly one message per case is expected, so a refusal must not be reported a second
        // time.
        ASSERT_EQ(messages.shown.size(), 1U) << named.toStdString();
        EXPECT_EQ(messages.shown[0].text, c.said) << named.toStdString();
        EXPECT_TRUE(started->FilePage().isVisible()) << named.toStdString();
        EXPECT_FALSE(started->PasswordPage().isVisible());
        EXPECT_FALSE(started->StartPage().isVisible());
        // The start page keeps the action's operation, and unpack counts as decrypt.
        EXPECT_TRUE(started->StartPage().op[c.action == FileAction::Encrypt ? 0 : 1]->isChecked());
        // With a single path the source box must show it; the multi-path cases do not check the
        // box.
        if (c.paths.size() == 1) {
            EXPECT_EQ(started->FilePage().txtIn->text(), c.paths[0]);
        }
    }
    // The No answer left the existing target untouched.
    EXPECT_EQ(ReadFile(dir / "a.pdf.txt"), "keep");
}

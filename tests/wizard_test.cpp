// The wizard as a user drives it, without a display: message boxes, dialogs and the
// launcher answer through their seams.
#include "QtTestSupport.h"
#include "SecretTrace.h"
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "wizard/KeyFileChooser.h"
#include "wizard/PathEdit.h"
#include "wizard/ProgressBarModule.h"
#include "wizard/RecipientsEditor.h"
#include "wizard/Shape.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using platform::MsgAnswer;
using platform::MsgKind;

namespace {

class WizardTest : public ::testing::Test {
protected:
    // The counter lets a test tell whether the program ended and how often; tests expect 0 or 1.
    WizardTest() {
        wizard.OnEnd = [this] { ++ended; };
        wizard.Start();
        // Most tests encrypt this file and compare a decryption's output with it byte for byte.
        WriteFile(dir / "plain.bin", SampleBytes(5000));
    }

    wizard::frmStart& start() { return wizard.StartPage(); }
    wizard::frmStep1& files() { return wizard.FilePage(); }
    wizard::frmStep2& password() { return wizard.PasswordPage(); }
    wizard::frmProc& proc() { return wizard.ProcessingPage(); }

    // Goes from the start page through the file page to the password page.
    void ToPasswordPage(bool encrypt, const fs::path& source, const fs::path& target) {
        // op[0] is the encrypt option and op[1] the decrypt one, as the file page titles checked
        // after each choice show.
        start().op[encrypt ? 0 : 1]->setChecked(true);
        start().cmdNext->click();
        files().txtIn->setText(Q(source));
        files().txtOut->setText(Q(target));
        files().cmdNext->click();
        // A fatal assertion in a helper returns only from the helper, so the calling test goes on;
        // later checks on the password page will then fail as well.
        ASSERT_TRUE(password().isVisible());
    }
    // Types the password and presses Next; the run is over when this returns.
    void RunWith(const QString& text) {
        password().txtPass->setText(text);
        // Any question this click raises, such as one about a short password or an existing
        // target, takes its answer from messages.answers.
        password().cmdNext->click();
    }
    // Requires all five controls to be enabled. TaggedDisabled is not the negation of this check:
    // a page with some controls on and some off fails both.
    bool TaggedEnabled() {
        return proc().cmdNext->isEnabled() && proc().cmdBack->isEnabled() &&
               proc().cmdExit->isEnabled() && proc().cmdHelp->isEnabled() &&
               proc().frame->isEnabled();
    }
    bool TaggedDisabled() {
        return !proc().cmdNext->isEnabled() && !proc().cmdBack->isEnabled() &&
               !proc().cmdExit->isEnabled() && !proc().cmdHelp->isEnabled() &&
               !proc().frame->isEnabled();
    }
    // Runs act once the processing page's run has started.
    void WhenRunning(std::function<void()> act) {
        // Polls every 5 ms with a fresh single-shot timer until the run reports Running, then
        // calls act once. Timers fire only while an event loop is turning, so the tests rely on Go
        // or the click that starts the run doing so. If no run ever starts, the polling never
        // stops.
        QTimer::singleShot(5, [this, act] {
            if (proc().Running()) {
                act();
            } else {
                WhenRunning(act);
            }
        });
    }
    // Gathers the shown texts for failure output only.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const ShownMessage& shown : messages.shown) {
            texts.push_back(shown.text);
        }
        return texts;
    }

    // Declared before wizard, so these recorders are constructed before it and destroyed after it.
    TempDir dir;
    RecordingMessageBoxes messages;
    RecordingLauncher launcher;
    RecordingFileManager fileManager;
    ScriptedDialogs dialogs;
    wizard::Wizard wizard;
    int ended = 0;
};

// All of its characters are in Windows-1251, which the digit-line format insists on (see
// PasswordOutsideWindows1251IsRefusedBeforeTheRun).
const QString Password = QString::fromUtf8("пароль-1234");

} // namespace

TEST_F(WizardTest, EncryptsAndDecryptsThroughTheFourPages) {
    EXPECT_TRUE(start().isVisible());
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    EXPECT_EQ(files().Label1->text(), QString::fromUtf8("Зашифровать файл"));
    EXPECT_FALSE(files().isVisible());
    // Encryption starts with the password shown; the decryption walk below expects it masked.
    EXPECT_TRUE(password().chkShowSym->isChecked());
    EXPECT_EQ(password().txtPass->echoMode(), QLineEdit::Normal);
    RunWith(Password);
    EXPECT_TRUE(proc().isVisible());
    EXPECT_FALSE(password().isVisible());
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    // An encrypted file is offered to be shown in its folder, not opened.
    EXPECT_TRUE(proc().frame->isVisible());
    EXPECT_EQ(proc().frame->title(), QString::fromUtf8("Операции с зашифрованным файлом"));
    EXPECT_FALSE(proc().Command1->isVisible());
    EXPECT_TRUE(proc().cmdShowInFolder->isVisible());
    // After a successful encryption there is nothing to open, so focus is expected on the exit
    // button.
    EXPECT_EQ(proc().focusWidget(), proc().cmdExit);
    EXPECT_TRUE(TaggedEnabled());
    // A full bar means the fill shape is as wide as the background shape.
    EXPECT_EQ(proc().shpS->width(), proc().shpB->width());
    // The text after << is evaluated only when the expectation fails, that is when shown is not
    // empty, so front() has an element to return.
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();

    CryptMod::NullProgress quiet;
    // Encrypts the same file with the library directly. Byte equality with the wizard's output
    // requires the digit-line output to depend only on the input and the password.
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain.bin", dir / "expected.txt",
                                      Password.toStdString(), quiet));
    EXPECT_EQ(ReadFile(dir / "enc.txt"), ReadFile(dir / "expected.txt"));

    // "Начало" goes back to the start and empties the password box only.
    proc().cmdNext->click();
    EXPECT_TRUE(start().isVisible());
    EXPECT_FALSE(proc().isVisible());
    EXPECT_TRUE(password().txtPass->text().isEmpty());
    // The box is emptied but the state still holds the password until the program ends.
    EXPECT_EQ(wizard.State.Password, Password);
    // The operation chosen earlier stays selected on the way back.
    EXPECT_TRUE(start().op[0]->isChecked());

    ToPasswordPage(false, dir / "enc.txt", dir / "back.bin");
    EXPECT_EQ(files().Label1->text(), QString::fromUtf8("Расшифровать файл"));
    EXPECT_FALSE(password().chkShowSym->isChecked());
    EXPECT_EQ(password().txtPass->echoMode(), QLineEdit::Password);
    RunWith(Password);
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    EXPECT_TRUE(proc().frame->isVisible());
    EXPECT_EQ(ReadFile(dir / "back.bin"), ReadFile(dir / "plain.bin"));

    proc().Command1->click();
    ASSERT_EQ(launcher.started.size(), 1U);
    // Opening the decrypted file starts xdg-open from State.WindowsDir with the target path as its
    // only argument.
    EXPECT_EQ(launcher.started[0].first, wizard.State.WindowsDir + "/xdg-open");
    EXPECT_EQ(launcher.started[0].second, QStringList{Q(dir / "back.bin")});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WizardTest, BackAndForthKeepsPathsAndSwitchesTheTitle) {
    EXPECT_EQ(start().focusWidget(), start().op[0]);
    start().cmdNext->click();
    EXPECT_EQ(files().focusWidget(), files().txtIn);
    files().txtIn->setText("in");
    files().txtOut->setText("out");
    files().cmdBack->click();
    EXPECT_TRUE(start().isVisible());
    EXPECT_FALSE(files().isVisible());
    EXPECT_TRUE(wizard.State.EncryptMode());
    start().op[1]->setChecked(true);
    // Hiding and showing again lets the page set its focus anew for the option now checked.
    start().hide();
    start().show();
    EXPECT_EQ(start().focusWidget(), start().op[1]); // the selected option has the focus
    start().cmdNext->click();
    EXPECT_EQ(files().Label1->text(), QString::fromUtf8("Расшифровать файл"));
    EXPECT_FALSE(wizard.State.EncryptMode());
    // Paths typed before going back survive the change of operation.
    EXPECT_EQ(files().txtIn->text(), "in");
    EXPECT_EQ(files().txtOut->text(), "out");
}

TEST_F(WizardTest, FilePageChecksBothPaths) {
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path in;
        fs::path out;
        const char* message;
    };
    const Case cases[] = {
        {"", "", "Необходимо указать файл источник и файл приемник!"},
        {dir / "plain.bin", "", "Необходимо указать файл источник и файл приемник!"},
        {"", dir / "out", "Необходимо указать файл источник и файл приемник!"},
        {dir / "missing", dir / "out", "Файл-источник не найден!"},
        {dir / "folder", dir / "out", "Файл-источник не найден!"},
    };
    // Goes to the file page in the default encrypt mode; no case below gets past it.
    start().cmdNext->click();
    for (const Case& c : cases) {
        messages.shown.clear();
        // An empty path becomes an empty QString rather than the text of an empty path.
        files().txtIn->setText(c.in.empty() ? QString() : Q(c.in));
        files().txtOut->setText(c.out.empty() ? QString() : Q(c.out));
        files().cmdNext->click();
        ASSERT_EQ(messages.shown.size(), 1U);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].kind, MsgKind::OkExclamation);
        EXPECT_TRUE(files().isVisible());
    }
    // No case was accepted, so the state never received a source.
    EXPECT_TRUE(wizard.State.SourceFile().isEmpty());
}

TEST_F(WizardTest, FilePageTakesPathsLiterally) {
    // "?" and "*" are ordinary characters of a name here, in a folder's name too.
    fs::create_directory(dir / "wh?t");
    // An existing target inside a folder whose name holds "?" must be found as it is written and
    // raise the replace question.
    WriteFile(dir / "wh?t" / "out.txt", "old");
    // out1.txt would match out*.txt as a pattern; the second case expects no question, so the name
    // is not expanded.
    WriteFile(dir / "out1.txt", "other");
    WriteFile(dir / "s?urce", "data");
    // abc would match both a* and a?c as patterns; those cases expect the source not to be found.
    WriteFile(dir / "abc", "data");
    // A FIFO and a dangling symlink are not regular files, yet the last two cases expect both to
    // count as an existing target.
    mkfifo((dir / "fifo").c_str(), 0600);
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    struct Case {
        fs::path in;
        fs::path out;
        const char* message; // nullptr: on to the password page without a question
    };
    const char* const Replace = "Файл-приемник уже существует. Удалить его и записать новый?";
    const Case cases[] = {
        {dir / "s?urce", dir / "wh?t" / "out.txt", Replace},
        {dir / "s?urce", dir / "out*.txt", nullptr},
        {dir / "a*", dir / "new.txt", "Файл-источник не найден!"},
        {dir / "a?c", dir / "new.txt", "Файл-источник не найден!"},
        {dir / "plain.bin", dir / "fifo", Replace},
        {dir / "plain.bin", dir / "dangling", Replace},
    };
    start().cmdNext->click();
    for (const Case& c : cases) {
        messages.shown.clear();
        // Each question is answered No, so a case that asks never leaves the file page.
        messages.answers = {MsgAnswer::No};
        files().txtIn->setText(Q(c.in));
        files().txtOut->setText(Q(c.out));
        files().cmdNext->click();
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.shown.empty()) << c.out << ": " << MessageTexts().front();
            ASSERT_TRUE(password().isVisible());
            // No question was asked, so no answer about an existing result is stored in the job.
            EXPECT_TRUE(wizard.State.Job.answers.empty());
            // Back to the file page so that the next case starts from the same place.
            password().cmdBack->click();
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1U) << c.in << " " << c.out;
        EXPECT_EQ(messages.shown[0].text, c.message) << c.in << " " << c.out;
        EXPECT_TRUE(files().isVisible());
    }
}

TEST_F(WizardTest, OverwriteNoKeepsTheFormerPathsAndIsAskedAgain) {
    ToPasswordPage(true, dir / "plain.bin", dir / "first.txt");
    password().cmdBack->click();
    EXPECT_TRUE(files().isVisible());
    WriteFile(dir / "existing.txt", "keep");
    files().txtOut->setText(Q(dir / "existing.txt"));
    // The first target, first.txt, was accepted on the way to the password page; this No must not
    // replace it.
    messages.answers = {MsgAnswer::No};
    files().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файл-приемник уже существует. Удалить его и записать новый?");
    EXPECT_EQ(messages.shown[0].kind, MsgKind::YesNoInformation);
    EXPECT_TRUE(files().isVisible());
    // No leaves the earlier accepted target in the state.
    EXPECT_EQ(wizard.State.TargetFile(), Q(dir / "first.txt"));

    messages.answers = {MsgAnswer::Yes};
    files().cmdNext->click();
    // The same click asks again: a second message, answered Yes this time.
    EXPECT_EQ(messages.shown.size(), 2U);
    EXPECT_TRUE(password().isVisible());
    EXPECT_EQ(wizard.State.TargetFile(), Q(dir / "existing.txt"));
    EXPECT_EQ(ReadFile(dir / "existing.txt"), "keep"); // replaced only by the run
}

TEST_F(WizardTest, NoCopyOfThePasswordOutlivesTheProgram) {
    // The traced password comes from SecretTrace; FoundInMemory looks for its text in the
    // process's memory, as UTF-16 when given true and as UTF-8 when given false.
    const TracedPassword traced(300, 3);
    // Encryption shows the characters by default, decryption masks them: each run here
    // takes the other way, so both are covered each way.
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    password().chkShowSym->click();
    ASSERT_EQ(password().txtPass->echoMode(), QLineEdit::Password);
    RunWith(traced.RevealUtf16());
    ASSERT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    proc().cmdNext->click(); // "Начало": the box is emptied, the state keeps the password
    EXPECT_TRUE(password().txtPass->text().isEmpty());
    EXPECT_FALSE(wizard.State.Password.isEmpty());
    ToPasswordPage(false, dir / "enc.txt", dir / "back.bin");
    password().chkShowSym->click();
    ASSERT_EQ(password().txtPass->echoMode(), QLineEdit::Normal);
    RunWith(traced.RevealUtf16());
    ASSERT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    EXPECT_EQ(ReadFile(dir / "back.bin"), ReadFile(dir / "plain.bin"));
    // Finding the copies before the end shows that the scan works, so the negative checks after
    // EndProgram mean something.
    ASSERT_TRUE(traced.FoundInMemory(true)); // in the box and the state until the end

    // Ending the program must empty both the state's password and the box.
    wizard.EndProgram();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(wizard.State.Password.isEmpty());
    EXPECT_TRUE(password().txtPass->text().isEmpty());
    EXPECT_FALSE(traced.FoundInMemory(true)) << "as UTF-16";
    EXPECT_FALSE(traced.FoundInMemory(false)) << "as UTF-8";
}

TEST_F(WizardTest, ShortPasswordsAreQuestionedFromThreeCharactersDown) {
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    messages.answers = {MsgAnswer::No};
    // Three characters are questioned; No keeps the user on the password page, with the typed text
    // already stored in the state.
    RunWith("abc");
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Вы уверены, что хотите продолжить работу с таким коротким паролем?");
    EXPECT_TRUE(password().isVisible());
    EXPECT_EQ(wizard.State.Password, "abc");
    // The processing page is not even loaded when the run is declined.
    EXPECT_FALSE(wizard.ProcessingPageLoaded());

    // Four characters draw no question: the count of shown messages stays at 1.
    RunWith(QString::fromUtf8("абвг"));
    EXPECT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
}

TEST_F(WizardTest, EmptyPasswordCanBeConfirmedAndThenFails) {
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    messages.answers = {MsgAnswer::Yes};
    // The empty password first draws the short-password question; Yes lets the run start, and the
    // run itself then fails.
    RunWith("");
    ASSERT_EQ(messages.shown.size(), 2U);
    // rfind with a start position of 0 checks that the error text begins with the given prefix.
    EXPECT_EQ(messages.shown[1].text.rfind("Ошибка при шифровании файла!", 0), 0U);
    // The status line gives the reason the message gave.
    EXPECT_EQ(proc().lblStatus->text().toStdString(),
              "Не удалось зашифровать файл. Пароль не задан.");
    // The failed run leaves no target behind.
    EXPECT_FALSE(fs::exists(dir / "enc.txt"));
    EXPECT_TRUE(TaggedEnabled());
}

TEST_F(WizardTest, PasswordOutsideWindows1251IsRefusedBeforeTheRun) {
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    RunWith(QString::fromUtf8("ключ中文"));
    ASSERT_EQ(messages.shown.size(), 1U);
    // Worked position: the four Cyrillic letters take positions 1 to 4, so the first Chinese
    // character is reported at position 5.
    EXPECT_NE(messages.shown[0].text.find("Windows-1251 (позиция 5)"), std::string::npos);
    EXPECT_TRUE(password().isVisible());
    // The refusal comes before the run, so the processing page is never loaded.
    EXPECT_FALSE(wizard.ProcessingPageLoaded());
}

TEST_F(WizardTest, FailedDecryptionShowsTheFrameAndItsStatus) {
    WriteFile(dir / "bad.txt", "0111100\r\n101011010\r\n");
    ToPasswordPage(false, dir / "bad.txt", dir / "out.bin");
    RunWith("A password");
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Ошибка при декодировании файла!\r\n\r\nУбедитесь в правильности пароля.");
    EXPECT_EQ(proc().lblStatus->text().toStdString(),
              "Не удалось расшифровать файл. Строка 2 не расшифровывается этим паролем. "
              "Убедитесь в правильности пароля.");
    EXPECT_TRUE(proc().frame->isVisible());
    EXPECT_TRUE(proc().frame->isEnabled());
    // There is no result to open: the target is not what this run made.
    EXPECT_FALSE(proc().Command1->isEnabled());
    EXPECT_FALSE(proc().cmdShowInFolder->isEnabled());
    // A disabled button's click emits no signal, so nothing is launched.
    proc().Command1->click();
    EXPECT_TRUE(launcher.started.empty());

    // A successful decryption offers its result again.
    proc().cmdBack->click();
    password().cmdBack->click();
    files().cmdBack->click();
    ToPasswordPage(true, dir / "plain.bin", dir / "good.txt");
    RunWith(Password);
    // "Начало" returns to the start page after the run.
    proc().cmdNext->click();
    ToPasswordPage(false, dir / "good.txt", dir / "good.bin");
    RunWith(Password);
    EXPECT_TRUE(proc().Command1->isEnabled());
    proc().cmdNext->click();

    // A later encryption offers its result to be shown in its folder only.
    proc().cmdBack->click();
    password().cmdBack->click();
    files().cmdBack->click();
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    RunWith(Password);
    EXPECT_TRUE(proc().frame->isVisible());
    EXPECT_FALSE(proc().Command1->isVisible());
    EXPECT_TRUE(proc().cmdShowInFolder->isEnabled());
}

TEST_F(WizardTest, AgeCheckBoxWritesAnAgeFileThatTheWizardOpensAgain) {
    // A target ending in .age is still written as digit lines unless the box is checked.
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    EXPECT_TRUE(password().chkAge->isVisible());
    EXPECT_FALSE(password().chkAge->isChecked()); // digit lines unless asked
    EXPECT_TRUE(password().lblAgeWhy->isVisible());
    password().chkAge->click();
    const QString anyText = QString::fromUtf8("ключ 🔑 中文");
    // Characters outside Windows-1251, including a character outside the Basic Multilingual Plane,
    // are accepted for age.
    RunWith(anyText); // characters outside Windows-1251 are welcome here
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    // The file must begin with the age header line.
    EXPECT_TRUE(ReadFile(dir / "enc.age").starts_with("age-encryption.org/v1\n"));

    // Decrypting: no format to choose, the file tells; a wrong password is the usual failure.
    proc().cmdNext->click();
    ToPasswordPage(false, dir / "enc.age", dir / "wrong.bin");
    // When decrypting, the format is read from the file itself, so the age box and its explanation
    // are hidden.
    EXPECT_FALSE(password().chkAge->isVisible());
    EXPECT_FALSE(password().lblAgeWhy->isVisible());
    // This password differs from the right one only by its last character.
    RunWith(QString::fromUtf8("ключ 🔑 中"));
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text.rfind("Ошибка при декодировании файла!", 0), 0U);
    EXPECT_EQ(proc().lblStatus->text().toStdString(),
              "Не удалось расшифровать файл. Неверный пароль или ключ: файл не расшифрован.");
    // A failed age decryption leaves no output file.
    EXPECT_FALSE(fs::exists(dir / "wrong.bin"));

    proc().cmdNext->click();
    ToPasswordPage(false, dir / "enc.age", dir / "back.bin");
    RunWith(anyText);
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    EXPECT_EQ(ReadFile(dir / "back.bin"), ReadFile(dir / "plain.bin"));
    // Still one message in total: the successful run added none.
    EXPECT_EQ(messages.shown.size(), 1U);
}

TEST_F(WizardTest, TheWeakFormatIsToldBesideTheAgeBoxWhenItIsAboutToBeWritten) {
    const QString weak = QString::fromUtf8("Без age защита слабая: лишь для обмена с прежней "
                                           "программой.");
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    const struct {
        bool age;
        bool told;
    } cases[] = {{false, true}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        password().chkAge->setChecked(c.age);
        EXPECT_EQ(password().lblFormatNote->isVisible(), c.told) << c.age;
        // Screen readers get the same warning through the box's accessible description.
        EXPECT_EQ(password().chkAge->accessibleDescription().contains(weak), c.told) << c.age;
    }
    EXPECT_EQ(password().lblFormatNote->text(), weak);
    // One line beside the box, whole within the page's width.
    EXPECT_FALSE(password().lblFormatNote->wordWrap());
    // The size the text wants fits within the width the label has, so the single line is shown
    // whole.
    EXPECT_LE(password().lblFormatNote->sizeHint().width(), password().lblFormatNote->width());
    EXPECT_LE(password().lblFormatNote->geometry().right(), password().txtPass->geometry().right());

    // Decrypting writes no format of its own choosing: nothing to tell.
    password().cmdBack->click();
    files().cmdBack->click();
    // plain.bin is used only to reach the password page in decrypt mode; nothing is run.
    ToPasswordPage(false, dir / "plain.bin", dir / "back.bin");
    EXPECT_FALSE(password().lblFormatNote->isVisible());
}

TEST_F(WizardTest, TheStrengthOfAPasswordIsShownInWordsAndAStrongOneIsMadeOnRequest) {
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(password().barStrength);
    ASSERT_NE(bar, nullptr);
    // The bar's accessible name is fixed, while its description follows the strength words checked
    // below.
    EXPECT_EQ(bar->text(QAccessible::Name), QString::fromUtf8("Надежность пароля"));
    const struct {
        const char* typed;
        const char* words;
        int steps;
    } cases[] = {
        {"", "", 0},
        {"123456", "Очень слабый", 1},
        {"Kx9#mQ2z", "Средний", 3},
        {"x7km-2pqr-h9vt-wz3a-bc4e-n8fs", "Очень надежный", 5},
    };
    for (const auto& c : cases) {
        password().txtPass->setText(QString::fromUtf8(c.typed));
        EXPECT_TRUE(password().barStrength->isVisible());
        EXPECT_EQ(password().lblStrength->text(), QString::fromUtf8(c.words)) << c.typed;
        EXPECT_EQ(password().barStrength->value(), c.steps) << c.typed;
        EXPECT_EQ(bar->text(QAccessible::Description), QString::fromUtf8(c.words)) << c.typed;
    }

    // A made password replaces the typed one, shown so that it can be written down.
    password().chkShowSym->setChecked(false);
    password().cmdMakePassword->click();
    const QString made = password().txtPass->text();
    // Worked length: six groups of four characters make 24, and five dashes make 29.
    EXPECT_EQ(made.size(), 29) << made.toStdString(); // six groups of four, five dashes
    EXPECT_TRUE(password().chkShowSym->isChecked());
    EXPECT_EQ(password().txtPass->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password().lblStrength->text(), QString::fromUtf8("Очень надежный"));
    // A second request must give a different password.
    password().cmdMakePassword->click();
    EXPECT_NE(password().txtPass->text(), made);
    // It serves the digit lines as it is: no question, and the file opens with it again.
    const QString kept = password().txtPass->text();
    password().cmdNext->click();
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    CryptMod::NullProgress quiet;
    // The library decrypts with the made password as it is, so it needs no conversion for the
    // digit-line format.
    ASSERT_TRUE(
        CryptMod::DecryptFile(dir / "enc.txt", dir / "back.bin", kept.toStdString(), quiet));
    EXPECT_EQ(ReadFile(dir / "back.bin"), ReadFile(dir / "plain.bin"));

    // Only for a password to encrypt with: not for one that opens a file.
    proc().cmdNext->click();
    ToPasswordPage(false, dir / "enc.txt", dir / "again.bin");
    // The strength display and the maker are only for passwords used to encrypt.
    EXPECT_FALSE(password().barStrength->isVisible());
    EXPECT_FALSE(password().lblStrength->isVisible());
    EXPECT_FALSE(password().cmdMakePassword->isVisible());
}

TEST_F(WizardTest, ThePasswordPageControlsDoNotOverlapInAnyMode) {
    // The controls shown, one against the other and against the line above the buttons.
    const auto checkLayout = [this](const char* mode) {
        std::vector<QWidget*> shown;
        // Only direct children that are visible and not decorative are compared.
        for (QWidget* widget : password().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (widget->isVisible() && !wizard::WizardPage::IsDecorative(widget)) {
                shown.push_back(widget);
            }
        }
        const QList<QPushButton*> bottom = {password().cmdHelp, password().cmdBack,
                                            password().cmdNext, password().cmdExit};
        // The page's first layout laid these edge to edge over each other, as it still does.
        const QList<std::pair<QWidget*, QWidget*>> laidOverEachOther = {
            {password().Label3, password().txtPass}, {password().cmdBack, password().cmdNext}};
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (!bottom.contains(shown[i])) {
                // Every shown control except the bottom buttons must end above y 336, the line
                // above the buttons.
                EXPECT_LT(shown[i]->geometry().bottom(), 336)
                    << mode << ": " << shown[i]->objectName().toStdString();
            }
            // Each shown control must lie wholly inside the page.
            EXPECT_TRUE(password().rect().contains(shown[i]->geometry()))
                << mode << ": " << shown[i]->objectName().toStdString();
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                // Each pair is compared once (j starts after i), and the listed pairs are skipped
                // in either order.
                if (laidOverEachOther.contains({shown[i], shown[j]}) ||
                    laidOverEachOther.contains({shown[j], shown[i]})) {
                    continue;
                }
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << mode << ": " << shown[i]->objectName().toStdString() << " and "
                    << shown[j]->objectName().toStdString();
            }
        }
    };
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    checkLayout("digit lines");
    password().chkAge->setChecked(true);
    checkLayout("age with a password");
    // Switching age to keys shows the key controls, without a key of the user's own.
    password().optKeys->setChecked(true);
    checkLayout("age for keys, no key of one's own");
    password().cmdBack->click();
    files().cmdBack->click();
    ToPasswordPage(false, dir / "plain.bin", dir / "back.bin");
    checkLayout("decrypting");
    // A folder: the box locked, its reason in the line below it, above the options.
    password().cmdBack->click();
    files().cmdBack->click();
    fs::create_directories(dir / "photos");
    WriteFile(dir / "photos" / "a.jpg", "picture");
    // Opening a folder through the wizard, then passing the start and file pages, reaches the
    // password page in the folder mode.
    wizard.OpenFiles({Q(dir / "photos")});
    start().cmdNext->click();
    files().cmdNext->click();
    ASSERT_TRUE(password().isVisible());
    // In folder mode the note line is expected to be shown, carrying the reason the box is locked.
    ASSERT_TRUE(password().lblFormatNote->isVisible());
    checkLayout("a folder");
}

namespace {

// A source that holds the run until the test writes to it.
class HeldSource {
public:
    // Makes a FIFO at the path. A reader of it gets data only after a writer opens it, and gets
    // end of file only after every writer closes it, so the run stays held until Release.
    explicit HeldSource(const fs::path& path) : path_(path) { ::mkfifo(path.c_str(), 0600); }
    ~HeldSource() { Release(); }
    // Opening the write end blocks until a reader has the FIFO open, so this is only called from
    // WhenRunning, after the run has started.
    void Open() { fd_ = ::open(path_.c_str(), O_WRONLY); }
    void Write(const std::string& data) {
        ASSERT_EQ(::write(fd_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }
    // Closing the only writer gives the run its end of file. fd_ is -1 when nothing is open, so
    // further calls and the destructor do nothing.
    void Release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    fs::path path_;
    int fd_ = -1;
};

} // namespace

TEST_F(WizardTest, ButtonsAreLockedDuringEveryRunAndFreedAfter) {
    wizard.State.SetEncryptMode(true);
    wizard.State.Password = Password;
    // Two runs, so the buttons are shown to be locked again on a second run and not only on the
    // first.
    for (int run = 0; run < 2; ++run) {
        const fs::path source = dir / ("held" + std::to_string(run));
        HeldSource held(source);
        wizard.State.Job.sources = {source};
        wizard.State.Job.target = dir / ("out" + std::to_string(run));
        bool lockedDuringRun = false;
        // Runs while the run waits on the FIFO; the flag records the lock state at that moment,
        // and its staying false would also show that act never ran.
        WhenRunning([&] {
            lockedDuringRun = proc().Running() && TaggedDisabled();
            held.Open();
            held.Write("data");
            held.Release();
        });
        // The page is shown before Go, as it would be when reached by clicking.
        proc().show();
        proc().Go();
        EXPECT_TRUE(lockedDuringRun) << "run " << run;
        EXPECT_TRUE(TaggedEnabled());
        EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    }
}

TEST_F(WizardTest, ATargetThatAppearsDuringTheRunIsNotReplaced) {
    const fs::path source = dir / "held";
    HeldSource held(source);
    wizard.State.SetEncryptMode(true);
    wizard.State.Password = Password;
    wizard.State.Job.sources = {source};
    wizard.State.Job.target = dir / "target";
    // Refuse means the run must not replace a target that exists when it puts its result in place.
    wizard.State.Job.existing =
        CryptMod::ExistingResults::Refuse; // nobody was asked: it was not there
    WhenRunning([&] {
        held.Open();
        // The run has its source open and goes on to its target, then waits for data.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        WriteFile(dir / "target", "theirs");
        held.Write("data");
        held.Release();
    });
    proc().show();
    proc().Go();
    ASSERT_EQ(messages.shown.size(), 1U);
    // Seen when the run puts its result in place (or, on a slow machine, already when
    // it opens its target): either way the file that appeared is kept.
    EXPECT_NE(messages.shown[0].text.find("уже существует"), std::string::npos)
        << messages.shown[0].text;
    EXPECT_EQ(ReadFile(dir / "target"), "theirs");
    // Only the three expected names remain, so the refused run left no temporary file in the
    // folder.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"held", "plain.bin", "target"}));
}

TEST_F(WizardTest, ClosingOrEscDuringARunAsksThenStopsAndKeepsTheTarget) {
    const struct {
        bool close; // the close box; else Esc
        MsgAnswer answer;
        bool stopped;
        bool ends;
    } cases[] = {
        {true, MsgAnswer::Yes, true, true},
        {true, MsgAnswer::No, false, false},
        {false, MsgAnswer::Yes, true, false},
        {false, MsgAnswer::No, false, false},
    };
    for (const auto& c : cases) {
        const fs::path source = dir / "held";
        HeldSource held(source);
        WriteFile(dir / "target", "keep");
        wizard.State.SetEncryptMode(true);
        wizard.State.Password = Password;
        wizard.State.Job.sources = {source};
        wizard.State.Job.target = dir / "target";
        wizard.State.Job.existing = CryptMod::ExistingResults::Replace;
        messages.shown.clear();
        messages.answers = {c.answer};
        ended = 0;
        int endedDuringRun = -1;
        WhenRunning([&] {
            held.Open();
            // The data is written at once, but the run still waits for end of file, so it is still
            // going when the close or Esc comes 100 ms later.
            held.Write(SampleBytes(300'000));
            QTimer::singleShot(100, [&] {
                if (c.close) {
                    proc().close(); // the close box
                } else {
                    QTest::keyClick(&proc(), Qt::Key_Escape);
                }
                // Recorded right after the close or Esc: the program must not end while the run
                // has not yet stopped.
                endedDuringRun = ended;
                held.Release();
            });
        });
        proc().show();
        proc().Go();
        ASSERT_EQ(messages.shown.size(), 1U) << c.close;
        EXPECT_EQ(messages.shown[0].text,
                  "Остановить выполнение? Файл-приемник останется прежним.");
        EXPECT_EQ(messages.shown[0].kind, MsgKind::YesNoInformation);
        EXPECT_EQ(endedDuringRun, 0);
        EXPECT_EQ(ended, c.ends ? 1 : 0) << c.close;
        // The target keeps its old content exactly when the run was stopped.
        EXPECT_EQ(ReadFile(dir / "target") == "keep", c.stopped) << c.close;
        if (c.stopped && !c.ends) {
            EXPECT_EQ(proc().lblStatus->text(),
                      QString::fromUtf8("Операция остановлена: файл-приемник не изменен."));
        }
        const std::vector<std::string> expected{"held", "plain.bin", "target"};
        EXPECT_EQ(dir.Entries(), expected);
        // mkfifo fails on a path that exists, so the FIFO is removed for the next case to make it
        // again.
        fs::remove(source);
    }
}

TEST_F(WizardTest, AfterARunTheFocusIsOnTheNaturalNextButton) {
    CryptMod::NullProgress quiet;
    ASSERT_TRUE(
        CryptMod::EncryptFile(dir / "plain.bin", dir / "enc.txt", Password.toStdString(), quiet));
    const struct {
        bool encrypt;
        fs::path source;
        QString password;
        QPushButton* wizard::frmProc::*focused;
        const char* title; // which says the run is over
    } cases[] = {
        {true, dir / "plain.bin", Password, &wizard::frmProc::cmdExit, "Готово"},
        {false, dir / "enc.txt", Password, &wizard::frmProc::Command1, "Готово"},
        {false, dir / "enc.txt", QStringLiteral("другой-пароль"), &wizard::frmProc::cmdBack,
         "Не выполнено"},
    };
    int run = 0;
    for (const auto& c : cases) {
        wizard.State.SetEncryptMode(c.encrypt);
        wizard.State.Password = c.password;
        wizard.State.Job.sources = {c.source};
        // A new target for each run, so none of them meets an existing file.
        wizard.State.Job.target = dir / ("out" + std::to_string(run++));
        proc().show();
        proc().Go();
        EXPECT_EQ(proc().focusWidget(), proc().*c.focused) << run;
        EXPECT_EQ(proc().Label1->text(), QString::fromUtf8(c.title)) << run;
        EXPECT_EQ(proc().Label2->text(),
                  QString::fromUtf8("Работа Velmora завершена, ее итог указан ниже."));
    }
    // Enter on the decrypted file's button opens it.
    proc().show();
    wizard.State.SetEncryptMode(false);
    wizard.State.Password = Password;
    wizard.State.Job.sources = {dir / "enc.txt"};
    wizard.State.Job.target = dir / "out-enter";
    proc().Go();
    // Focus is on the decrypted file's button here, so Return presses it.
    QTest::keyClick(proc().focusWidget(), Qt::Key_Return);
    ASSERT_EQ(launcher.started.size(), 1U);
    EXPECT_EQ(launcher.started[0].second, QStringList{Q(dir / "out-enter")});
}

namespace {

// Records the widths a widget is given.
class WidthRecorder final : public QObject {
public:
    // Records every resize of the widget, so the test sees the fill's widths in order and not only
    // the final one.
    explicit WidthRecorder(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            widths.push_back(static_cast<QWidget*>(watched)->width());
        }
        // Returning false lets the resize event still reach the widget.
        return false;
    }
    std::vector<int> widths;
};

} // namespace

TEST_F(WizardTest, BackThenNextAfterARunAsksAboutTheTargetAgainAndTheBarStartsEmpty) {
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    RunWith(Password);
    ASSERT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    ASSERT_EQ(proc().shpS->width(), proc().shpB->width());
    // Overwrites the result, so that the test can see whether a later run replaces it.
    WriteFile(dir / "enc.txt", "mine"); // to see whether it is replaced

    proc().cmdBack->click();
    ASSERT_TRUE(password().isVisible());
    messages.answers = {MsgAnswer::No};
    // Next on the password page asks about the now existing target again, although the files page
    // accepted it before the first run.
    password().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файл-приемник уже существует. Удалить его и записать новый?");
    EXPECT_TRUE(password().isVisible());
    EXPECT_EQ(ReadFile(dir / "enc.txt"), "mine");

    messages.answers = {MsgAnswer::Yes};
    WidthRecorder fill(*proc().shpS);
    password().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 2U);
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    EXPECT_NE(ReadFile(dir / "enc.txt"), "mine");
    ASSERT_FALSE(fill.widths.empty());
    // The first recorded width is 0: the bar is emptied before the second run fills it.
    EXPECT_EQ(fill.widths.front(), 0);
    // And it ends full, as wide as the background shape.
    EXPECT_EQ(fill.widths.back(), proc().shpB->width());
}

TEST_F(WizardTest, KeyboardAndCloseBox) {
    // Esc on the start page neither ends the program nor leaves the page.
    QTest::keyClick(&start(), Qt::Key_Escape);
    EXPECT_TRUE(start().isVisible());
    // Return works as Next.
    QTest::keyClick(&start(), Qt::Key_Return);
    EXPECT_TRUE(files().isVisible());
    EXPECT_FALSE(start().isVisible());
    EXPECT_EQ(ended, 0);
    // Closing any page ends the program, counted once.
    files().close();
    EXPECT_EQ(ended, 1);
}

TEST_F(WizardTest, CancelEndsTheProgram) {
    // Cancel both ends the program and hides the page.
    start().cmdExit->click();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(start().isVisible());
}

TEST_F(WizardTest, PagesLookAsLaidOut) {
    EXPECT_EQ(start().windowTitle(), QStringLiteral("Durkwell Velmora"));
    EXPECT_EQ(start().size(), QSize(476, 375));
    EXPECT_EQ(start().minimumSize(), start().maximumSize());
    EXPECT_FALSE(start().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(start().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(start().cmdNext->geometry(), QRect(256, 344, 89, 25));
    EXPECT_EQ(start().lblVersion->text(), QString::fromUtf8("Версия программы: 1.1.0"));
    EXPECT_EQ(start().lblStat->text(), QStringLiteral("Beta 2"));
    EXPECT_EQ(start().Label1->font().pointSize(), 18);
    EXPECT_TRUE(start().Label1->font().bold());
    EXPECT_FALSE(start().cmdBack->isEnabled());
    EXPECT_TRUE(start().op[0]->isChecked());
    EXPECT_EQ(proc().shpB->geometry(), QRect(16, 312, 449, 17));
    // The fill shape starts 1 pixel wide, at the same place as the background shape.
    EXPECT_EQ(proc().shpS->geometry(), QRect(16, 312, 1, 17));
    EXPECT_EQ(proc().lblStatus->text(), QString::fromUtf8("Загрузка..."));
    // Before any run, all the tagged controls of the processing page are disabled.
    EXPECT_TRUE(TaggedDisabled());
    EXPECT_EQ(proc().cmdNext->text(), QString::fromUtf8("На&чало"));
    EXPECT_EQ(proc().cmdExit->text(), QString::fromUtf8("&Выход"));

    // Tab order: the next widget in the chain that Tab can reach.
    const auto nextTabStop = [](QWidget* widget) {
        // Follows the focus chain to the next widget that takes Tab focus; if none does, the loop
        // wraps round and returns the widget itself.
        QWidget* next = widget->nextInFocusChain();
        while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    // The list ends with op[0] again, so the chain is checked to close into a loop.
    QWidget* startOrder[] = {start().op[0],   start().op[1],   start().cmdNext, start().cmdBack,
                             start().cmdExit, start().cmdHelp, start().op[0]};
    for (std::size_t i = 0; i + 1 < std::size(startOrder); ++i) {
        EXPECT_EQ(nextTabStop(startOrder[i]), startOrder[i + 1]) << i;
    }
    // The controls for a folder, several files or unpacking join where they sit on the
    // page (the last two shown only for those), above the buttons at the bottom.
    QWidget* fileOrder[] = {files().txtIn,   files().cmdViewIn,  files().cmdFolderIn,
                            files().txtOut,  files().cmdViewOut, files().chkUnpack,
                            files().lstIn,   files().cmdNext,    files().cmdBack,
                            files().cmdExit, files().cmdHelp};
    for (std::size_t i = 0; i + 1 < std::size(fileOrder); ++i) {
        EXPECT_EQ(nextTabStop(fileOrder[i]), fileOrder[i + 1]) << i;
    }
    // The controls of the key modes sit between them in the chain; each mode shows only
    // its own (see wizard_keys_test).
    QWidget* passwordOrder[] = {password().txtPass,
                                password().chkShowSym,
                                password().cmdMakePassword,
                                password().keyChooser->txtKeyFile,
                                password().keyChooser->cmdViewKey,
                                password().keyChooser->txtKeyPass,
                                password().recipients->txtRecipients,
                                password().chkAge,
                                password().optPassword,
                                password().optKeys,
                                password().txtRecipientsFile,
                                password().cmdViewRecipients,
                                password().chkAlsoMe,
                                password().cmdNewKey,
                                password().cmdNext,
                                password().cmdBack,
                                password().cmdExit,
                                password().cmdHelp};
    for (std::size_t i = 0; i + 1 < std::size(passwordOrder); ++i) {
        EXPECT_EQ(nextTabStop(passwordOrder[i]), passwordOrder[i + 1]) << i;
    }
    QWidget* procOrder[] = {proc().cmdNext, proc().cmdBack, proc().cmdExit, proc().cmdHelp,
                            proc().Command1};
    for (std::size_t i = 0; i + 1 < std::size(procOrder); ++i) {
        EXPECT_EQ(nextTabStop(procOrder[i]), procOrder[i + 1]) << i;
    }
}

TEST_F(WizardTest, BrowseButtonsFillTheBoxesUnlessCancelled) {
    start().cmdNext->click();
    files().txtIn->setText("typed");
    // The scripted answers are used in order; an empty path stands for a cancelled dialog.
    dialogs.paths = {"/chosen/source file", ""};
    files().cmdViewIn->click();
    EXPECT_EQ(files().txtIn->text(), "/chosen/source file");
    files().txtOut->setText("kept");
    files().cmdViewOut->click();
    // A cancelled dialog leaves the typed text alone.
    EXPECT_EQ(files().txtOut->text(), "kept");
    ASSERT_EQ(dialogs.requests.size(), 2U);
    EXPECT_EQ(dialogs.requests[0].title, QString::fromUtf8("Выбор файла-источника"));
    EXPECT_EQ(dialogs.requests[0].owner, &files());
    EXPECT_EQ(dialogs.requests[1].title, QString::fromUtf8("Выбор файла-приемника"));
    // The target dialog is asked to save, the source one to open.
    EXPECT_EQ(dialogs.requests[1].purpose, platform::FileDialogRequest::Purpose::Save);
}

TEST_F(WizardTest, DroppedFileReplacesThePath) {
    start().cmdNext->click();
    files().txtIn->setText("old text");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(dir / "plain.bin"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(files().txtIn, &enter);
    // A real drag delivers the drop only after the enter event was accepted; here both events are
    // sent directly, so acceptance is checked on its own.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(files().txtIn, &drop);
    EXPECT_EQ(files().txtIn->text(), Q(dir / "plain.bin"));
}

TEST_F(WizardTest, HelpButtonAndF1OpenTheHelpAtThePagesSection) {
    // The help page as shipped, so that each section asked for is one it has.
    wizard.ProgramFolder = Q(dir.path());
    fs::create_directory(dir / "CryptHlp");
    const fs::path page = dir / "CryptHlp" / "index.html";
    fs::copy_file(DataFile("../../help/index.html"), page);
    const std::string html = ReadFile(page);
    const auto opensAt = [&](wizard::WizardPage& shown, QWidget* focused, const char* section) {
        // Each section asked for must exist as an id in the help page itself.
        EXPECT_NE(html.find(std::string("id=\"") + section + "\""), std::string::npos) << section;
        QUrl expected = QUrl::fromLocalFile(Q(page));
        expected.setFragment(QString::fromLatin1(section));
        const QStringList asked{expected.toString(QUrl::FullyEncoded)};
        // Cleared so that the two launches counted below are this page's only.
        launcher.started.clear();
        shown.cmdHelp->click();
        // F1 goes to a focused widget on the page and must open the same section as the button.
        QTest::keyClick(focused, Qt::Key_F1);
        ASSERT_EQ(launcher.started.size(), 2U) << section;
        EXPECT_EQ(launcher.started[0].second, asked);
        EXPECT_EQ(launcher.started[1].second, asked);
    };
    opensAt(start(), start().op[0], "step-start");
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.txt");
    opensAt(files(), files().txtIn, "step-files");
    opensAt(password(), password().txtPass, "step-password");
    RunWith(Password);
    opensAt(proc(), proc().cmdNext, "step-run");
}

TEST(UpdateProgress, FillsTheBarAndRoundsThePercentageHalfToEven) {
    QWidget bar;
    QWidget fill;
    // Bar and fill sizes match the processing page's shapes, 449 by 17.
    bar.resize(449, 17);
    fill.resize(1, 17);
    struct Case {
        std::uint64_t total;
        std::uint64_t done;
        int width;
        int percent;
    };
    const Case cases[] = {
        {100, 100, 449, 100},
        {100, 0, 0, 0},
        {200, 1, 2, 0},
        {200, 3, 7, 2},
        {200, 5, 11, 2},
        {0, 0, 449, 100},
        {3'000'000'000ULL, 1'500'000'000ULL, 225, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressBarModule::UpdateProgress(bar, fill, c.total, c.done), c.percent)
            << c.total << "/" << c.done;
        EXPECT_EQ(fill.width(), c.width) << c.total << "/" << c.done;
        // Only the width changes; the height stays at 17.
        EXPECT_EQ(fill.height(), 17);
    }
}

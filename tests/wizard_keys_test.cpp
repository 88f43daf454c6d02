// The wizard's key routes as a user drives them, without a display: a file that opens
// only with a key file, encrypting to recipients' public keys, and making a key. The age
// tools are the oracle for what the wizard reads and writes.
#include "ProcessSupport.h"
#include "QtTestSupport.h"
#include "SecretTrace.h"
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "platform/Clipboard.h"
#include "wizard/BatchResults.h"
#include "wizard/KeyFileChooser.h"
#include "wizard/NewKeyDialog.h"
#include "wizard/PassphraseDialog.h"
#include "wizard/PathEdit.h"
#include "wizard/ProgressAccessible.h"
#include "wizard/RecipientLines.h"
#include "wizard/RecipientsEditor.h"
#include "wizard/RememberedSettings.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

using namespace testing_support;
using platform::MsgAnswer;

namespace {

// Fixed absolute paths of the external tools. The tests that need them skip when a file is
// missing; nothing is looked up on PATH.
const std::string Age = "/usr/bin/age";
const std::string AgeKeygen = "/usr/bin/age-keygen";
const std::string SshKeygen = "/usr/bin/ssh-keygen";

// True only when both age and age-keygen exist. ssh-keygen is checked separately, by the one test
// that needs it.
bool AgeToolsThere() {
    return fs::exists(Age) && fs::exists(AgeKeygen);
}

// A new key file made by age-keygen; returns its public key.
std::string NewAgeKey(const fs::path& file) {
    // age-keygen -o writes a new identity file. -y then prints the public key of that same file as
    // one line ending in a newline. A failure of either step is reported with its stderr but does
    // not stop the test.
    const ProcessOutcome made = RunProgram({AgeKeygen, "-o", file.string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    const ProcessOutcome shown = RunProgram({AgeKeygen, "-y", file.string()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Trailing newlines and carriage returns are stripped, so the result can go straight into
    // recipient text or after age -r. For example "age1...\n" becomes "age1...".
    std::string recipient = shown.out;
    while (!recipient.empty() && (recipient.back() == '\n' || recipient.back() == '\r')) {
        recipient.pop_back();
    }
    return recipient;
}

// What `age -d` with the key file makes of an encrypted file; "" when it cannot open it.
std::string AgeDecrypt(const fs::path& encrypted, const fs::path& keyFile) {
    // Any nonzero exit from age is turned into the empty string. Callers compare the result with
    // plain.bin's 5000 bytes, so a key that cannot open the file shows up as a plain mismatch
    // rather than an error.
    const ProcessOutcome opened =
        RunProgram({Age, "-d", "-i", keyFile.string(), encrypted.string()});
    return opened.exitCode == 0 ? opened.out : std::string();
}

// What `age -d -i keyFile` makes of an encrypted file when the key file is locked: the
// passphrase is typed on age's terminal. "" when it cannot open it.
std::string AgeDecryptLocked(const fs::path& encrypted, const fs::path& keyFile,
                             const std::string& passphrase, const fs::path& out) {
    // age asks for a key file's passphrase on a terminal, so it runs under a pseudo-terminal with
    // a minimal PATH. The plaintext goes to a separate output file, because the terminal also
    // carries the prompt.
    PtySession age({Age, "-d", "-i", keyFile.string(), "-o", out.string(), encrypted.string()},
                   {"PATH=/usr/bin:/bin"});
    // The passphrase is typed only after the prompt appears. If the prompt never appears, the
    // terminal text seen so far is reported as a failure and the empty string is returned.
    if (!age.WaitFor("passphrase")) {
        ADD_FAILURE() << age.seen();
        return {};
    }
    age.Type(passphrase);
    // The output file is read only when age exits with status 0 within 60 seconds; otherwise the
    // result is empty.
    return age.Finish(std::chrono::seconds(60)) == 0 ? ReadFile(out) : std::string();
}

// Keeps what the program would put on the clipboard.
class RecordingClipboard final : public platform::Clipboard {
public:
    // Registers itself as the program-wide clipboard for its lifetime and unregisters in the
    // destructor. Each SetText call is appended, so a test can count how many copies were made and
    // what they held.
    RecordingClipboard() { platform::SetClipboard(this); }
    ~RecordingClipboard() override { platform::SetClipboard(nullptr); }
    void SetText(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;
};

// The members are constructed in declaration order: dir, the recorders for message boxes,
// launcher, file dialogs and clipboard, then wizard. The wizard therefore exists only while the
// recorders are in place, and it is destroyed first.
class KeysWizardTest : public ::testing::Test {
protected:
    // Runs before each test: it forgets any remembered key file, starts the wizard on its first
    // page, and writes the sample plaintext.
    KeysWizardTest() {
        // The settings are this test process's own (QtTestMain); each test starts with
        // none remembered.
        wizard::RememberKeyFile({});
        // OnEnd is given an empty handler before Start is called.
        wizard.OnEnd = [] {};
        wizard.Start();
        // plain.bin holds 5000 sample bytes. Every test encrypts it or compares a decrypted result
        // against it.
        WriteFile(dir / "plain.bin", SampleBytes(5000));
    }
    // Forgets the key file again on teardown, so a key chosen or made in one test is never
    // proposed in the next.
    ~KeysWizardTest() override { wizard::RememberKeyFile({}); }

    wizard::frmStart& start() { return wizard.StartPage(); }
    wizard::frmStep1& files() { return wizard.FilePage(); }
    wizard::frmStep2& page() { return wizard.PasswordPage(); }
    wizard::frmProc& proc() { return wizard.ProcessingPage(); }
    // Reached through the page's keyChooser pointer; the dereference assumes the page has already
    // created the chooser.
    wizard::KeyFileChooser& chooser() { return *page().keyChooser; }

    // op[0] selects encryption and op[1] decryption. The file page gets explicit source and target
    // paths. The ASSERT returns only from this helper, so the caller goes on even if the password
    // page was not reached.
    void ToPasswordPage(bool encrypt, const fs::path& source, const fs::path& target) {
        start().op[encrypt ? 0 : 1]->setChecked(true);
        start().cmdNext->click();
        files().txtIn->setText(Q(source));
        files().txtOut->setText(Q(target));
        files().cmdNext->click();
        ASSERT_TRUE(page().isVisible());
    }
    // From the password page to the start again, as "Начало" does after a run.
    void BackToStart() {
        // After a run, Next on the processing page returns to the start page. Before a run, Back
        // is pressed twice: password page to file page, then file page to start.
        if (proc().isVisible()) {
            proc().cmdNext->click();
        } else {
            page().cmdBack->click();
            files().cmdBack->click();
        }
        ASSERT_TRUE(start().isVisible());
    }
    // Encrypts plain.bin with `age -r` for the public key into name.
    fs::path EncryptedTo(const std::string& recipient, const std::string& name) {
        // Encrypts with the real age tool, so the wizard's decryption is checked against files it
        // did not write itself.
        const ProcessOutcome made = RunProgram(
            {Age, "-r", recipient, "-o", (dir / name).string(), (dir / "plain.bin").string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return dir / name;
    }
    // The age-format encryption to keys chosen on the password page.
    void ChooseRecipients() {
        // The age box is checked first because the keys option only appears while it is on. The
        // ASSERT confirms the page has switched to recipients mode.
        page().chkAge->setChecked(true);
        page().optKeys->setChecked(true);
        ASSERT_EQ(page().CurrentMode(), wizard::frmStep2::Mode::Recipients);
    }
    // Collects the recorded message-box texts. Callers stream the first one only when a "no
    // messages" check fails; gtest evaluates streamed operands only on failure, so front() is
    // never called on an empty list.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const ShownMessage& shown : messages.shown) {
            texts.push_back(shown.text);
        }
        return texts;
    }

    TempDir dir;
    RecordingMessageBoxes messages;
    RecordingLauncher launcher;
    ScriptedDialogs dialogs;
    RecordingClipboard clipboard;
    wizard::Wizard wizard;
};

// Status text the processing page shows after a single successful run. Many tests compare against
// it.
const QString Done = QString::fromUtf8("Операция проведена успешно!");

} // namespace

TEST_F(KeysWizardTest, AFileForKeysAsksForTheKeyFileAndAWrongOneCanBeReplacedOnThePage) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    // Only mine.txt is a recipient of the encrypted file. other.txt is a valid key that does not
    // fit it, and notes.txt is a text file whose second line is not a key.
    const std::string mine = NewAgeKey(dir / "mine.txt");
    NewAgeKey(dir / "other.txt");
    WriteFile(dir / "notes.txt", "# my notes\nnot a key\n");
    const fs::path encrypted = EncryptedTo(mine, "for-me.age");
    // OpenFile preselects the source, so Next twice reaches the password page without typing
    // paths. The output is the wizard's own choice: for-me.age gives for-me, which is checked
    // below.
    wizard.OpenFile(Q(encrypted));
    start().cmdNext->click();
    files().cmdNext->click();
    ASSERT_TRUE(page().isVisible());
    EXPECT_EQ(page().CurrentMode(), wizard::frmStep2::Mode::KeyFile);
    EXPECT_EQ(page().Label1->text(), QString::fromUtf8("Укажите ключ"));
    EXPECT_TRUE(chooser().isVisible());
    EXPECT_FALSE(page().txtPass->isVisible());
    EXPECT_FALSE(page().chkShowSym->isVisible());
    EXPECT_FALSE(chooser().txtKeyPass->isVisible()); // a plain key file has no passphrase
    EXPECT_EQ(page().focusWidget(), chooser().txtKeyFile);
    // Nothing is proposed because the fixture constructor forgot the remembered key.
    EXPECT_TRUE(chooser().txtKeyFile->text().isEmpty()); // nothing remembered yet

    // Each wrong choice is named on the page, and told to screen readers; the page stays,
    // nothing is written.
    std::vector<QString> told;
    // Records the status label's accessible name each time a NameChanged event is raised for that
    // label. This checks that the words on the page are also announced, and announced in the same
    // form.
    wizard::SetAnnouncementListener([&](QAccessibleEvent& event) {
        if (event.object() == chooser().lblKeyStatus && event.type() == QAccessible::NameChanged) {
            told.push_back(chooser().lblKeyStatus->accessibleName());
        }
    });
    const struct {
        fs::path key;
        const char* says; // part of the page's words
        bool ran;         // the run tried the key (the title then says it did not work)
    } wrong[] = {
        {"", "Укажите файл вашего секретного ключа", false},
        {dir / "missing.txt", "Файл ключа не найден", false},
        {dir / "other.txt", "Этот ключ не подходит", true},
        {dir / "notes.txt", "Строка 2 файла ключа", true},
    };
    // For each wrong choice: the page stays, the status shows the expected words, the last
    // announcement matches the label, the typed path is kept, no message box appears, no output is
    // written, and nothing is remembered yet.
    for (const auto& c : wrong) {
        chooser().txtKeyFile->setText(c.key.empty() ? QString() : Q(c.key));
        page().cmdNext->click();
        ASSERT_TRUE(page().isVisible()) << c.key;
        EXPECT_FALSE(proc().isVisible());
        EXPECT_TRUE(chooser().lblKeyStatus->isVisible()) << c.key;
        EXPECT_TRUE(chooser().lblKeyStatus->text().contains(QString::fromUtf8(c.says)))
            << chooser().lblKeyStatus->text().toStdString();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), chooser().lblKeyStatus->text());
        EXPECT_EQ(chooser().txtKeyFile->text(), c.key.empty() ? QString() : Q(c.key));
        EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
        EXPECT_FALSE(fs::exists(dir / "for-me"));
        // The key path is remembered only after a successful run, never on a refusal.
        EXPECT_TRUE(wizard::RememberedKeyFile().isEmpty());
    }
    // Typing another path takes the old words away.
    chooser().txtKeyFile->setText(Q(dir / "mine.txt"));
    // The listener is cleared so later announcements in this test no longer reach the told vector.
    wizard::SetAnnouncementListener(nullptr);
    EXPECT_FALSE(chooser().lblKeyStatus->isVisible());
    page().cmdNext->click();
    // With the right key the run completes, the output equals the plaintext, and only now is
    // mine.txt remembered.
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_EQ(ReadFile(dir / "for-me"), ReadFile(dir / "plain.bin"));
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
    EXPECT_EQ(wizard::RememberedKeyFile(), Q(dir / "mine.txt"));

    // The next time (in a program started anew) the remembered key is proposed.
    wizard::Wizard again;
    again.OnEnd = [] {};
    again.OpenFile(Q(encrypted));
    again.StartPage().cmdNext->click();
    again.FilePage().txtOut->setText(Q(dir / "again"));
    again.FilePage().cmdNext->click();
    EXPECT_EQ(again.PasswordPage().keyChooser->txtKeyFile->text(), Q(dir / "mine.txt"));
    again.PasswordPage().cmdNext->click();
    EXPECT_EQ(ReadFile(dir / "again"), ReadFile(dir / "plain.bin"));
}

TEST_F(KeysWizardTest, TheKeyFileIsBrowsedOrDroppedAndItsSettingHoldsOnlyThePath) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    const std::string mine = NewAgeKey(dir / "mine.txt");
    ToPasswordPage(false, EncryptedTo(mine, "a.age"), dir / "a");
    // The scripted file dialog will answer the next request with browsed.txt. That file need not
    // exist, since only the field's text is checked.
    dialogs.paths = {Q(dir / "browsed.txt")};
    chooser().cmdViewKey->click();
    // Exactly one file dialog was requested, with the expected title and the password page as its
    // owner.
    ASSERT_EQ(dialogs.requests.size(), 1U);
    EXPECT_EQ(dialogs.requests[0].title, QString::fromUtf8("Выбор файла ключа"));
    EXPECT_EQ(dialogs.requests[0].owner, &page());
    EXPECT_EQ(chooser().txtKeyFile->text(), Q(dir / "browsed.txt"));

    // The drag-enter event must be accepted before the drop is sent. The drop then replaces the
    // field's text with the local path carried in the URL.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(dir / "mine.txt"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chooser().txtKeyFile, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chooser().txtKeyFile, &drop);
    EXPECT_EQ(chooser().txtKeyFile->text(), Q(dir / "mine.txt"));
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);

    // The settings keep where the key is, never what is in it.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Durkwell"),
                       QStringLiteral("Velmora"));
    const std::string stored = ReadFile(settings.fileName().toStdString());
    EXPECT_NE(stored.find((dir / "mine.txt").string()), std::string::npos) << stored;
    EXPECT_EQ(stored.find("AGE-SECRET-KEY"), std::string::npos);
}

TEST_F(KeysWizardTest, FilesWithAPassphraseAndDigitLinesKeepThePasswordPageAsItWas) {
    // Two files are encrypted with the program's own cipher and the passphrase pass-1234. One uses
    // the age format with a low work factor, which keeps decrypting quick; the other uses the
    // default format and is named lines.txt.
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions age;
    age.format = CryptMod::FileFormat::Age;
    age.workFactor = 10;
    ASSERT_TRUE(
        CryptMod::EncryptFile(dir / "plain.bin", dir / "pass.age", "pass-1234", quiet, age));
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain.bin", dir / "lines.txt", "pass-1234", quiet));
    // What the page shows for a password, control by control.
    const auto visibleControls = [this] {
        std::set<QString> names;
        for (QWidget* widget : page().findChildren<QWidget*>()) {
            if (widget->isVisible() && !wizard::WizardPage::IsDecorative(widget) &&
                widget->parentWidget() == &page()) {
                names.insert(widget->objectName());
            }
        }
        return names;
    };
    // The password controls expected for both decrypting cases. Encrypting adds exactly the six
    // names inserted below.
    const std::set<QString> decrypting{"Label1",  "Label2",  "Label3",  "Label4",  "chkShowSym",
                                       "txtPass", "cmdHelp", "cmdBack", "cmdNext", "cmdExit"};
    std::set<QString> encrypting = decrypting;
    // Encrypting: the strength of the password and a way to have one made, and the age
    // box with, while it is off, the line on the weak format.
    encrypting.insert(
        {"chkAge", "lblAgeWhy", "lblFormatNote", "cmdMakePassword", "barStrength", "lblStrength"});
    const struct {
        bool encrypt;
        fs::path source;
        // Held by reference to the two local sets, which outlive the cases array.
        const std::set<QString>& shown;
    } cases[] = {
        {false, dir / "pass.age", decrypting},
        {false, dir / "lines.txt", decrypting},
        {true, dir / "plain.bin", encrypting}, // the age box off
    };
    int run = 0;
    for (const auto& c : cases) {
        // The outputs are out0, out1 and out2 in case order; run is incremented after it is used.
        ToPasswordPage(c.encrypt, c.source, dir / ("out" + std::to_string(run++)));
        EXPECT_EQ(page().CurrentMode(), wizard::frmStep2::Mode::Password);
        EXPECT_EQ(visibleControls(), c.shown) << c.source;
        EXPECT_EQ(page().Label1->text(), QString::fromUtf8("Введите пароль"));
        EXPECT_TRUE(page().Label2->text().startsWith(QString::fromUtf8("Сейчас введите пароль")));
        // The password box keeps the same geometry for both file formats and for encryption.
        EXPECT_EQ(page().txtPass->geometry(), QRect(64, 160, 401, 19));
        EXPECT_EQ(page().focusWidget(), page().txtPass);
        page().txtPass->setText(QStringLiteral("pass-1234"));
        page().cmdNext->click();
        EXPECT_EQ(proc().lblStatus->text(), Done) << c.source;
        BackToStart();
    }
    // Only out0 and out1 are decrypted results. out2 is the encrypted output of the third case, so
    // it is not compared with the plaintext.
    EXPECT_EQ(ReadFile(dir / "out0"), ReadFile(dir / "plain.bin"));
    EXPECT_EQ(ReadFile(dir / "out1"), ReadFile(dir / "plain.bin"));
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
}

TEST(RecipientLines, EachLineIsCheckedAndTheFirstWrongOneIsNamed) {
    // A public key in the age1 form that CheckRecipientLines accepts, used as the valid line in
    // every case.
    const std::string key = "age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p";
    const struct {
        std::string text;
        const char* problems; // "" for none
    } cases[] = {
        {key, ""},
        {"# for Anna\n\n  " + key + "  \n", ""},
        {key + "\nnot a key", "строка 2: это не открытый ключ age (age1...)"},
        {"AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX\n" + key,
         "строка 1: это секретный ключ, а нужен открытый (age1...); секретный ключ никому не "
         "передают"},
        {"x\n" + key + "\ny\nz", "строка 1: это не открытый ключ age (age1...) (и еще строк с "
                                 "ошибками: 2)"},
        {LowOrderRecipient, "строка 1: этот открытый ключ age недопустим: точка малого порядка "
                            "(low order point), общий секрет с ней получить нельзя"},
    };
    // ProblemsText turns the check result into the single line shown to the user; the empty string
    // means every line passed.
    for (const auto& c : cases) {
        EXPECT_EQ(wizard::ProblemsText(wizard::CheckRecipientLines(QString::fromStdString(c.text))),
                  QString::fromUtf8(c.problems))
            << c.text;
    }
}

TEST_F(KeysWizardTest, EncryptsToTypedKeysCheckingEachLineAsItIsTyped) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    const std::string anna = NewAgeKey(dir / "anna.txt");
    const std::string boris = NewAgeKey(dir / "boris.txt");
    NewAgeKey(dir / "stranger.txt");
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    // The keys option is hidden until the age box is on. Turning the box on shows the password
    // option, checked by default, with the password box still visible.
    EXPECT_FALSE(page().optKeys->isVisible()); // only with the age box on
    page().chkAge->setChecked(true);
    EXPECT_TRUE(page().optPassword->isVisible());
    EXPECT_TRUE(page().optPassword->isChecked());
    EXPECT_TRUE(page().txtPass->isVisible());
    ChooseRecipients();
    EXPECT_EQ(page().Label1->text(), QString::fromUtf8("Укажите получателей"));
    EXPECT_FALSE(page().txtPass->isVisible());
    EXPECT_TRUE(page().recipients->isVisible());
    EXPECT_TRUE(page().chkAlsoMe->isVisible());
    // With no remembered key, "also for me" is disabled. Its reason is given both as a visible
    // label and as the checkbox's accessible description, with the same text.
    EXPECT_FALSE(page().chkAlsoMe->isEnabled()); // no key of the user's yet
    // Why, as text of the page: Tab passes a locked box by, and no pointer is needed.
    const QString noKey =
        QString::fromUtf8("Своего ключа пока нет: создайте его кнопкой «Создать ключ».");
    EXPECT_TRUE(page().lblAlsoMeWhy->isVisible());
    EXPECT_EQ(page().lblAlsoMeWhy->text(), noKey);
    EXPECT_EQ(page().chkAlsoMe->accessibleDescription(), noKey);
    // Only beside the box: a password again shows neither.
    page().optPassword->setChecked(true);
    EXPECT_FALSE(page().lblAlsoMeWhy->isVisible());
    ChooseRecipients();
    EXPECT_TRUE(page().lblAlsoMeWhy->isVisible());

    QPlainTextEdit* box = page().recipients->txtRecipients;
    box->setFocus();
    QTest::keyClicks(box, QString::fromStdString(anna));
    EXPECT_FALSE(page().recipients->lblRecipientsCheck->isVisible());
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("age1oops"));
    EXPECT_TRUE(page().recipients->lblRecipientsCheck->isVisible());
    EXPECT_EQ(page().recipients->lblRecipientsCheck->text(),
              QString::fromUtf8("строка 2: это не открытый ключ age (age1...)"));
    // Next with a bad line shows exactly one message box repeating the problem. The page stays and
    // no output file is created.
    page().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text, "Исправьте открытые ключи получателей: строка 2: это не "
                                      "открытый ключ age (age1...).");
    EXPECT_TRUE(page().isVisible());
    EXPECT_FALSE(fs::exists(dir / "enc.age"));

    // Two valid keys followed by a trailing newline clear the warning; the empty last line is
    // accepted.
    box->setPlainText(QString::fromStdString(anna + "\n" + boris + "\n"));
    EXPECT_FALSE(page().recipients->lblRecipientsCheck->isVisible());
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    // Still one message: the successful run adds none.
    EXPECT_EQ(messages.shown.size(), 1U);
    // The real age tool opens the result with each recipient's identity. A key that was not a
    // recipient gets the empty string.
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "anna.txt"), ReadFile(dir / "plain.bin"));
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "boris.txt"), ReadFile(dir / "plain.bin"));
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "stranger.txt"), "");
}

TEST_F(KeysWizardTest, ARecipientsFileAndAlsoForMeAddTheirKeys) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    const std::string anna = NewAgeKey(dir / "anna.txt");
    NewAgeKey(dir / "mine.txt");
    WriteFile(dir / "team.txt", "# the team\n" + anna + "\n");
    WriteFile(dir / "broken.txt", anna + "\nage1broken\n");
    // Remembering mine.txt as the user's key file enables "also for me".
    wizard::RememberKeyFile(Q(dir / "mine.txt"));
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    ChooseRecipients();
    EXPECT_TRUE(page().chkAlsoMe->isEnabled());

    // Each refused case clears the recorded messages, sets the recipients file and "also for me",
    // and expects exactly one message containing the given words, with the page kept. The
    // recipients box is empty throughout. In the broken-file case the run is still refused even
    // with "also for me" on.
    const struct {
        QString file;
        bool alsoForMe;
        const char* message; // nullptr: the run goes ahead
    } refused[] = {
        {{}, false, "Укажите хотя бы один открытый ключ получателя или файл с ключами."},
        {Q(dir / "nowhere.txt"), false, "Файл с ключами получателей не найден!"},
        {Q(dir / "broken.txt"), true, "строка 2"},
    };
    for (const auto& c : refused) {
        messages.shown.clear();
        page().txtRecipientsFile->setText(c.file);
        page().chkAlsoMe->setChecked(c.alsoForMe);
        page().cmdNext->click();
        ASSERT_EQ(messages.shown.size(), 1U) << c.file.toStdString();
        EXPECT_NE(messages.shown[0].text.find(c.message), std::string::npos)
            << messages.shown[0].text;
        EXPECT_TRUE(page().isVisible());
    }
    messages.shown.clear();
    // The browse button fills the recipients-file field from the scripted dialog's answer.
    dialogs.paths = {Q(dir / "team.txt")};
    page().cmdViewRecipients->click();
    EXPECT_EQ(page().txtRecipientsFile->text(), Q(dir / "team.txt"));
    page().chkAlsoMe->setChecked(true);
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
    // Both anna's key from the file and the user's own key open the result.
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "anna.txt"), ReadFile(dir / "plain.bin"));
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "mine.txt"), ReadFile(dir / "plain.bin"));
}

TEST_F(KeysWizardTest, CreateKeyWritesAPrivateFileShowsAndCopiesItsPublicKeyAndRemembersIt) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    // taken.txt is an existing file. link.txt is a dangling symlink to elsewhere.txt, so
    // fs::exists on it is false, yet the dialog must still refuse it.
    WriteFile(dir / "taken.txt", "someone's");
    fs::create_symlink(dir / "elsewhere.txt", dir / "link.txt");
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    ChooseRecipients();
    const struct {
        fs::path path;
        const char* says; // nullptr: made
    } tries[] = {
        {dir / "taken.txt", "уже существует"},
        {dir / "link.txt", "уже существует"}, // never written through
        {dir / "no-such-folder" / "key.txt", "Не удается создать файл ключа"},
        {dir / "new-key.txt", nullptr},
    };
    QString shownKey;
    // The handler drives the dialog opened by the New Key click below, so it is registered before
    // that click.
    WhenModalShown<QDialog>([&](QDialog* shown) {
        auto* dialog = dynamic_cast<wizard::NewKeyDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->txtKeyFile->text().isEmpty()); // a name is proposed
        // The tries run in order against the same dialog. Each refused one must show a status
        // containing its words and leave Copy disabled; only the last path gets a key.
        for (const auto& t : tries) {
            dialog->txtKeyFile->setText(Q(t.path));
            dialog->cmdCreate->click();
            if (t.says != nullptr) {
                EXPECT_TRUE(dialog->lblStatus->isVisible()) << t.path;
                EXPECT_TRUE(dialog->lblStatus->text().contains(QString::fromUtf8(t.says)))
                    << dialog->lblStatus->text().toStdString();
                EXPECT_FALSE(dialog->cmdCopy->isEnabled());
            }
        }
        // After the successful try the status is hidden, the public key is shown, and Copy is
        // enabled. One copy is recorded, holding the shown key.
        EXPECT_FALSE(dialog->lblStatus->isVisible());
        shownKey = dialog->txtPublicKey->text();
        EXPECT_TRUE(dialog->cmdCopy->isEnabled());
        dialog->cmdCopy->click();
        dialog->cmdClose->click();
    });
    page().cmdNewKey->click();
    // The refused tries left the existing file unchanged and created nothing through the symlink.
    EXPECT_EQ(ReadFile(dir / "taken.txt"), "someone's");
    EXPECT_FALSE(fs::exists(dir / "elsewhere.txt"));
    ASSERT_TRUE(fs::exists(dir / "new-key.txt"));
    // The permission bits, masked with 0777, must be exactly 0600: readable and writable only by
    // the owner.
    struct stat status {};
    ASSERT_EQ(::stat((dir / "new-key.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    // The key shown is the file's own, as age-keygen reads it.
    const ProcessOutcome own = RunProgram({AgeKeygen, "-y", (dir / "new-key.txt").string()});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    // age-keygen -y ends its output with a newline, while the dialog shows the key without one.
    EXPECT_EQ(shownKey.toStdString() + "\n", own.out);
    ASSERT_EQ(clipboard.texts.size(), 1U);
    EXPECT_EQ(clipboard.texts[0], shownKey);
    EXPECT_EQ(wizard::RememberedKeyFile(), Q(dir / "new-key.txt"));

    // The new key is the user's: "also for me" now encrypts to it.
    EXPECT_TRUE(page().chkAlsoMe->isEnabled());
    EXPECT_FALSE(page().lblAlsoMeWhy->isVisible());
    page().chkAlsoMe->setChecked(true);
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "new-key.txt"), ReadFile(dir / "plain.bin"));
}

TEST_F(KeysWizardTest, TheNewKeyDialogGrowsWithItsTextOnceTheKeyIsMade) {
    // Every line of every text is there, whole, inside the window.
    const auto whole = [](wizard::NewKeyDialog& dialog, const std::string& when) {
        QCoreApplication::processEvents();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible()) {
                continue;
            }
            const std::string name = when + " " + label->objectName().toStdString();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            EXPECT_TRUE(dialog.rect().contains(label->geometry())) << name;
        }
        EXPECT_TRUE(dialog.rect().contains(dialog.cmdClose->geometry())) << when;
        EXPECT_EQ(dialog.width(), 476) << when;
    };
    for (const bool protect : {false, true}) {
        const std::string when = protect ? "protected" : "plain";
        // A fresh dialog per pass, parented to the page and destroyed at the end of the iteration.
        // A plain key is tried first, then a protected one.
        wizard::NewKeyDialog dialog(&page());
        dialog.show();
        whole(dialog, when + ", shown");
        dialog.txtKeyFile->setText(Q(dir / (protect ? "locked.txt" : "plain-key.txt")));
        dialog.chkProtect->setChecked(protect);
        dialog.txtPass1->setText(QStringLiteral("key passphrase"));
        dialog.txtPass2->setText(QStringLiteral("other"));
        dialog.cmdCreate->click();
        whole(dialog, when + ", first try"); // refused when protected: the passwords differ
        dialog.txtPass2->setText(QStringLiteral("key passphrase"));
        dialog.cmdCreate->click();
        ASSERT_TRUE(dialog.lblDone->isVisible()) << when;
        whole(dialog, when + ", made");
    }
}

TEST_F(KeysWizardTest, TheNewControlsHaveNamesAndAltLettersOfTheirOwnInEachMode) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    const std::string mine = NewAgeKey(dir / "mine.txt");
    // For the page, the letters П, Н, Д and О are taken in advance and the four common buttons are
    // skipped, so a new control cannot reuse them. Dialogs start with no letters taken. In every
    // window, each tab-focusable visible control must have an accessible name.
    const auto check = [this](const char* mode, QWidget* window = nullptr) {
        std::set<QString> letters;
        if (window == nullptr) {
            window = &page();
            letters = {QStringLiteral("П"), QStringLiteral("Н"), QStringLiteral("Д"),
                       QStringLiteral("О")};
        }
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || wizard::WizardPage::IsDecorative(widget)) {
                continue;
            }
            const QString text = widget->property("text").toString();
            // mnemonic gives Alt plus the letter after an ampersand in the text. Widgets without a
            // text property yield an empty sequence and are skipped.
            const QKeySequence key = QKeySequence::mnemonic(text);
            const bool common = widget == page().cmdHelp || widget == page().cmdBack ||
                                widget == page().cmdNext || widget == page().cmdExit;
            if (!key.isEmpty() && !common) {
                // The Alt+ prefix is removed to leave the bare letter. insert returns false when
                // the letter is already taken, which fails the check.
                const QString letter = key.toString().remove(QStringLiteral("Alt+"));
                EXPECT_TRUE(letters.insert(letter).second)
                    << mode << ": " << letter.toStdString() << " twice";
            }
            if (widget->focusPolicy() & Qt::TabFocus) {
                EXPECT_FALSE(widget->accessibleName().isEmpty())
                    << mode << ": " << widget->objectName().toStdString();
            }
        }
    };
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    ChooseRecipients();
    check("recipients");
    // Both dialogs are built directly, shown for the check, then hidden. The passphrase dialog is
    // given a key file path.
    wizard::NewKeyDialog newKey(&page());
    wizard::PassphraseDialog askPassphrase(&page(), Q(dir / "mine.txt"));
    for (QDialog* dialog :
         {static_cast<QDialog*>(&newKey), static_cast<QDialog*>(&askPassphrase)}) {
        dialog->show();
        check(dialog->objectName().toUtf8().constData(), dialog);
        dialog->hide();
    }
    BackToStart();
    // Decryption of a file for a key puts the page in key-file mode, which is checked last.
    ToPasswordPage(false, EncryptedTo(mine, "a.age"), dir / "a");
    check("key file");
}

TEST_F(KeysWizardTest, ALockedKeyIsMadeUsedForMeAndOpenedAndItsPassphraseDoesNotOutliveTheProgram) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    // Every passphrase in this test comes from traced. The checks after EndProgram expect it to be
    // found in neither UTF-16 nor UTF-8 form.
    const TracedPassword traced(40, 7);
    // Made locked: the two boxes must agree.
    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    ChooseRecipients();
    QString shownKey;
    // Mismatched boxes are refused, with "не совпадают" shown and no file written. Matching boxes
    // create the key, after which the first passphrase box is emptied.
    WhenModalShown<QDialog>([&](QDialog* shown) {
        auto* dialog = dynamic_cast<wizard::NewKeyDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->txtKeyFile->setText(Q(dir / "locked.key"));
        dialog->chkProtect->setChecked(true);
        dialog->txtPass1->setText(traced.RevealUtf16());
        dialog->txtPass2->setText(QStringLiteral("something else"));
        dialog->cmdCreate->click();
        EXPECT_TRUE(dialog->lblStatus->text().contains(QString::fromUtf8("не совпадают")));
        EXPECT_FALSE(fs::exists(dir / "locked.key"));
        dialog->txtPass2->setText(traced.RevealUtf16());
        dialog->cmdCreate->click();
        EXPECT_TRUE(dialog->txtPass1->text().isEmpty()); // wiped once used
        shownKey = dialog->txtPublicKey->text();
        dialog->cmdClose->click();
    });
    page().cmdNewKey->click();
    ASSERT_TRUE(shownKey.startsWith(QStringLiteral("age1")));
    // A locked key file is an age file; its public key is beside it.
    EXPECT_TRUE(ReadFile(dir / "locked.key").starts_with("age-encryption.org/v1\n"));
    EXPECT_EQ(ReadFile(dir / "locked.key.pub"), shownKey.toStdString() + "\n");
    EXPECT_EQ(wizard::RememberedKeyFile(), Q(dir / "locked.key"));

    // "Also for me" with the locked key: its passphrase is asked before the run.
    page().recipients->txtRecipients->setPlainText(
        QString::fromStdString(NewAgeKey(dir / "anna.txt")));
    page().chkAlsoMe->setChecked(true);
    int asked = 0;
    WhenModalShown<QDialog>([&](QDialog* shown) {
        auto* dialog = dynamic_cast<wizard::PassphraseDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        ++asked;
        dialog->txtPass->setText(traced.RevealUtf16());
        dialog->cmdOk->click();
    });
    page().cmdNext->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "anna.txt"), ReadFile(dir / "plain.bin"));

    // Opened in the wizard with the locked key: the passphrase box appears for it; a wrong
    // passphrase is said on the page, which takes it again.
    BackToStart();
    // The remembered locked key is proposed and the key-passphrase box is shown for it. Next with
    // the box empty names the key as protected by a password.
    ToPasswordPage(false, dir / "enc.age", dir / "back.bin");
    EXPECT_EQ(chooser().txtKeyFile->text(), Q(dir / "locked.key")); // remembered
    EXPECT_TRUE(chooser().txtKeyPass->isVisible());
    page().cmdNext->click();
    EXPECT_TRUE(chooser().lblKeyStatus->text().contains(QString::fromUtf8("защищен паролем")));
    // A wrong passphrase gets the exact retry message, focus returns to the passphrase box, and no
    // output is written.
    chooser().txtKeyPass->setText(QStringLiteral("not the passphrase"));
    page().cmdNext->click();
    ASSERT_TRUE(page().isVisible());
    EXPECT_EQ(chooser().lblKeyStatus->text(),
              QString::fromUtf8("Пароль ключа неверен: введите его еще раз."));
    EXPECT_EQ(page().focusWidget(), chooser().txtKeyPass);
    EXPECT_FALSE(fs::exists(dir / "back.bin"));
    // The right passphrase completes the run. Afterwards both the box and the wizard state's
    // KeyPassphrase are empty.
    chooser().txtKeyPass->setText(traced.RevealUtf16());
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_EQ(ReadFile(dir / "back.bin"), ReadFile(dir / "plain.bin"));
    EXPECT_TRUE(chooser().txtKeyPass->text().isEmpty());
    EXPECT_TRUE(wizard.State.KeyPassphrase.empty());
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();

    // The memory checks run after EndProgram, covering what the program leaves behind once it
    // ends.
    wizard.EndProgram();
    EXPECT_FALSE(traced.FoundInMemory(true)) << "as UTF-16";
    EXPECT_FALSE(traced.FoundInMemory(false)) << "as UTF-8";

    // age reads the locked key the wizard made (its passphrase typed on age's terminal).
    EXPECT_EQ(AgeDecryptLocked(dir / "enc.age", dir / "locked.key",
                               std::string(traced.Reveal().view()), dir / "by-age"),
              ReadFile(dir / "plain.bin"));
}

TEST_F(KeysWizardTest, SshKeysAreRecipientsAndKeyFiles) {
    if (!AgeToolsThere() || !fs::exists(SshKeygen)) {
        GTEST_SKIP() << "age, age-keygen or ssh-keygen are not installed";
    }
    // Runs ssh-keygen quietly with the given file name, a comment, and extra options. Returns the
    // first line of the .pub file, which is the public key followed by its comment.
    const auto sshKey = [this](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> args{SshKeygen, "-q",          "-f", (dir / name).string(),
                                      "-C",      "anna@example"};
        args.insert(args.end(), options.begin(), options.end());
        const ProcessOutcome made = RunProgram(args);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        std::string line = ReadFile(dir / (name + ".pub"));
        return line.substr(0, line.find('\n'));
    };
    const std::string ed25519 = sshKey("id_ed25519", {"-t", "ed25519", "-N", ""});
    const std::string rsa = sshKey("id_rsa", {"-t", "rsa", "-b", "3072", "-N", ""});
    const std::string small = sshKey("id_small", {"-t", "rsa", "-b", "1024", "-N", ""});
    // A passphrase-protected ed25519 key, used only to see the passphrase box appear.
    sshKey("id_locked", {"-t", "ed25519", "-N", "a passphrase"});
    // RSA, locked in OpenSSH's own format: what ssh-keygen writes unless told otherwise.
    const std::string lockedRsa =
        sshKey("id_rsa_locked", {"-t", "rsa", "-b", "2048", "-N", "пароль ключа"});

    ToPasswordPage(true, dir / "plain.bin", dir / "enc.age");
    ChooseRecipients();
    QPlainTextEdit* box = page().recipients->txtRecipients;
    box->setPlainText(QString::fromStdString(ed25519 + "\n" + small + "\n"));
    EXPECT_TRUE(
        page().recipients->lblRecipientsCheck->text().startsWith(QString::fromUtf8("строка 2: ")))
        << page().recipients->lblRecipientsCheck->text().toStdString();
    // The ed25519 key, the 3072-bit RSA key, and the public half of the locked 2048-bit RSA key
    // are all accepted as recipients.
    box->setPlainText(QString::fromStdString(ed25519 + "\n" + rsa + "\n" + lockedRsa + "\n"));
    EXPECT_FALSE(page().recipients->lblRecipientsCheck->isVisible())
        << page().recipients->lblRecipientsCheck->text().toStdString();
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "id_ed25519"), ReadFile(dir / "plain.bin"));
    EXPECT_EQ(AgeDecrypt(dir / "enc.age", dir / "id_rsa"), ReadFile(dir / "plain.bin"));

    // The SSH private key opens it in the wizard; a locked one asks for its passphrase.
    BackToStart();
    ToPasswordPage(false, dir / "enc.age", dir / "back.bin");
    // Typing a key path toggles the passphrase box at once: shown for the locked key, hidden for
    // the unlocked RSA key.
    chooser().txtKeyFile->setText(Q(dir / "id_locked"));
    EXPECT_TRUE(chooser().txtKeyPass->isVisible());
    chooser().txtKeyFile->setText(Q(dir / "id_rsa"));
    EXPECT_FALSE(chooser().txtKeyPass->isVisible());
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_EQ(ReadFile(dir / "back.bin"), ReadFile(dir / "plain.bin"));

    // The locked RSA key opens it with its passphrase.
    BackToStart();
    ToPasswordPage(false, dir / "enc.age", dir / "back-rsa.bin");
    // The locked RSA key opens with its Cyrillic passphrase typed into the chooser.
    chooser().txtKeyFile->setText(Q(dir / "id_rsa_locked"));
    ASSERT_TRUE(chooser().txtKeyPass->isVisible());
    chooser().txtKeyPass->setText(QString::fromUtf8("пароль ключа"));
    page().cmdNext->click();
    EXPECT_EQ(proc().lblStatus->text(), Done);
    EXPECT_EQ(ReadFile(dir / "back-rsa.bin"), ReadFile(dir / "plain.bin"));
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
}

TEST_F(KeysWizardTest, ABatchOfAFileForKeysAndAFileWithAPassphraseAsksForBothAndOpensBoth) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    const std::string mine = NewAgeKey(dir / "mine.txt");
    EncryptedTo(mine, "for-key.age");
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions age;
    age.format = CryptMod::FileFormat::Age;
    age.workFactor = 10; // quick to open; the wizard reads it from the file
    // The password includes Cyrillic letters and an emoji. toStdString passes it to the cipher as
    // UTF-8, so the wizard must produce the same bytes.
    const QString password = QString::fromUtf8("пароль ключа 🔑");
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain.bin", dir / "with-password.age",
                                      password.toStdString(), quiet, age));
    fs::create_directory(dir / "out");
    // Two sources with an output folder. One file needs a key and the other a passphrase, so the
    // page asks for both in one mode.
    wizard.OpenFiles({Q(dir / "for-key.age"), Q(dir / "with-password.age")});
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "out"));
    files().cmdNext->click();
    ASSERT_TRUE(page().isVisible());
    EXPECT_EQ(page().CurrentMode(), wizard::frmStep2::Mode::KeyFileAndPassword);
    EXPECT_TRUE(chooser().isVisible());
    EXPECT_TRUE(page().txtPass->isVisible());
    // Each where the other is not: the password box below the key file's controls, and
    // Tab from top to bottom.
    EXPECT_GE(page().txtPass->y(), chooser().geometry().bottom());
    // Follows the focus chain, skipping widgets that are hidden or not tab-focusable. It stops if
    // the chain comes back round to the starting widget.
    const auto nextVisibleTabStop = [](QWidget* widget) {
        QWidget* next = widget->nextInFocusChain();
        while (next != widget && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible())) {
            next = next->nextInFocusChain();
        }
        return next;
    };
    EXPECT_EQ(nextVisibleTabStop(chooser().txtKeyFile), chooser().cmdViewKey);
    EXPECT_EQ(nextVisibleTabStop(chooser().cmdViewKey), page().txtPass);
    EXPECT_EQ(nextVisibleTabStop(page().txtPass), page().chkShowSym);

    chooser().txtKeyFile->setText(Q(dir / "mine.txt"));
    page().txtPass->setText(password);
    page().cmdNext->click();
    EXPECT_TRUE(messages.shown.empty()) << MessageTexts().front();
    // The batch title reads "Готово". Each result is written into the output folder with its .age
    // extension dropped.
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Готово"));
    EXPECT_EQ(ReadFile(dir / "out" / "for-key"), ReadFile(dir / "plain.bin"));
    EXPECT_EQ(ReadFile(dir / "out" / "with-password"), ReadFile(dir / "plain.bin"));
}

TEST_F(KeysWizardTest, AKeyFileChosenAsTheResultIsRefusedBeforeTheRun) {
    if (!AgeToolsThere()) {
        GTEST_SKIP() << "age and age-keygen are not installed";
    }
    const std::string mine = NewAgeKey(dir / "mine.txt");
    const std::string anna = NewAgeKey(dir / "anna.txt");
    WriteFile(dir / "team.txt", anna + "\n");
    const fs::path encrypted = EncryptedTo(mine, "for-me.age");
    wizard::RememberKeyFile(Q(dir / "mine.txt"));
    // Each case aims the output at a key file: the recipients file, the user's own key via "also
    // for me", or the key file used to decrypt.
    enum class Key { RecipientsFile, AlsoForMe, KeyFile };
    const struct {
        Key key;
        fs::path target; // the key file of the case
    } cases[] = {
        {Key::RecipientsFile, dir / "team.txt"},
        {Key::AlsoForMe, dir / "mine.txt"},
        {Key::KeyFile, dir / "mine.txt"},
    };
    for (const auto& c : cases) {
        const std::string before = ReadFile(c.target);
        messages.shown.clear();
        // The overwrite question is answered Yes, so the refusal comes second. It names the target
        // as a password or key file, and the target's contents stay unchanged.
        messages.answers = {MsgAnswer::Yes}; // the result there may be replaced
        // The key-file case decrypts the file encrypted to mine.txt into mine.txt. The other two
        // encrypt plain.bin.
        const bool encrypt = c.key != Key::KeyFile;
        ToPasswordPage(encrypt, encrypt ? dir / "plain.bin" : encrypted, c.target);
        if (encrypt) {
            ChooseRecipients();
            // The recipients box is filled only in the "also for me" case, and the recipients file
            // only in its own case, so each case supplies keys in just one way.
            page().recipients->txtRecipients->setPlainText(
                c.key == Key::AlsoForMe ? QString::fromStdString(anna) : QString());
            page().txtRecipientsFile->setText(c.key == Key::RecipientsFile ? Q(c.target)
                                                                           : QString());
            page().chkAlsoMe->setChecked(c.key == Key::AlsoForMe);
        } else {
            chooser().txtKeyFile->setText(Q(c.target));
        }
        page().cmdNext->click();
        ASSERT_EQ(messages.shown.size(), 2U) << c.target; // the question, then the refusal
        EXPECT_NE(
            messages.shown[1].text.find("«" + c.target.string() + "» — это файл пароля или ключа"),
            std::string::npos)
            << messages.shown[1].text;
        EXPECT_TRUE(page().isVisible());
        EXPECT_EQ(ReadFile(c.target), before);
        BackToStart();
    }

    // Several files: the one whose result would be the recipients file fails in the list,
    // the other is encrypted.
    fs::create_directory(dir / "out");
    WriteFile(dir / "out" / "plain.bin.age", anna + "\n");
    WriteFile(dir / "other.bin", "other");
    messages.shown.clear();
    messages.answers = {MsgAnswer::Yes};
    wizard.OpenFiles({Q(dir / "plain.bin"), Q(dir / "other.bin")});
    start().cmdNext->click();
    files().txtOut->setText(Q(dir / "out"));
    files().cmdNext->click();
    ChooseRecipients();
    // These fields are set explicitly, so only the recipients file supplies keys.
    page().recipients->txtRecipients->setPlainText(QString());
    page().chkAlsoMe->setChecked(false);
    page().txtRecipientsFile->setText(Q(dir / "out" / "plain.bin.age"));
    page().cmdNext->click();
    ASSERT_TRUE(proc().isVisible());
    EXPECT_EQ(ReadFile(dir / "out" / "plain.bin.age"), anna + "\n");
    EXPECT_EQ(AgeDecrypt(dir / "out" / "other.bin.age", dir / "anna.txt"), "other");
    // Rows follow the order the files were opened in; column 1 holds each file's outcome.
    ASSERT_EQ(proc().results->list->topLevelItemCount(), 2);
    EXPECT_TRUE(
        proc().results->list->topLevelItem(0)->text(1).startsWith(QString::fromUtf8("ошибка: ")));
    EXPECT_EQ(proc().results->list->topLevelItem(1)->text(1), QString::fromUtf8("зашифрован"));
    EXPECT_EQ(proc().Label1->text(), QString::fromUtf8("Не выполнено"));
}

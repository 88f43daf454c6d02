// The wizard on a desktop: files given on the command line or dropped on a page, dark
// themes, where pages open, the default button, Alt+letters, screen readers and a large
// desktop font. Runs without a display.
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "wizard/BatchResults.h"
#include "wizard/KeyFileChooser.h"
#include "wizard/NewKeyDialog.h"
#include "wizard/PassphraseDialog.h"
#include "wizard/PathEdit.h"
#include "wizard/ProgressAccessible.h"
#include "wizard/RecipientsEditor.h"
#include "wizard/Shape.h"
#include "wizard/TargetName.h"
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
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace testing_support;
using platform::MsgAnswer;

namespace {

// The members are built in the order declared and destroyed in reverse. The folder and the message
// and launcher recorders therefore exist before the wizard and outlive it.
class DesktopWizardTest : public ::testing::Test {
protected:
    DesktopWizardTest() {
        wizard.OnEnd = [] {};
    }

    // These are short accessors to the four pages, named for what each page does.
    wizard::frmStart& start() { return wizard.StartPage(); }
    wizard::frmStep1& files() { return wizard.FilePage(); }
    wizard::frmStep2& password() { return wizard.PasswordPage(); }
    wizard::frmProc& proc() { return wizard.ProcessingPage(); }

    // Drops a local file on widget, as the file manager does.
    static void Drop(QWidget* widget, const fs::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Q(file))});
        // The point (5, 5) lies inside any widget of usable size, and the enter and drop events
        // use the same point.
        const QPointF inside(5, 5);
        QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        // If the drag is refused, the drop is skipped. The ASSERT then records a fatal failure and
        // returns only from Drop, so the calling test goes on.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
    }

    TempDir dir;
    RecordingMessageBoxes messages;
    RecordingLauncher launcher;
    wizard::Wizard wizard;
};

// These are two file beginnings, a binary age header and an armored age block. Either one makes a
// given file count as encrypted, whatever its name.
const std::string AgeHeader = "age-encryption.org/v1\n-> scrypt c2FsdA 18\nbody\n";
const std::string ArmoredAge = "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n";

} // namespace

TEST(ProposedTarget, NamesTheResultAfterTheSource) {
    struct Case {
        const char* source;
        bool encrypt;
        bool age;
        const char* target;
    };
    // Encrypting appends .txt, or .age when age is chosen. Decrypting strips a trailing .txt or
    // .age in any letter case, otherwise appending .decrypted. A name that would become empty,
    // such as .age, also gets .decrypted. Only the file name is looked at, so /d.txt/a keeps its
    // folder and becomes /d.txt/a.decrypted.
    const Case cases[] = {
        {"/d/a.pdf", true, false, "/d/a.pdf.txt"},
        {"/d/a.pdf", true, true, "/d/a.pdf.age"},
        {"/d/a.pdf.txt", false, false, "/d/a.pdf"},
        {"/d/a.pdf.age", false, false, "/d/a.pdf"},
        {"/d/A.PDF.TXT", false, false, "/d/A.PDF"},
        {"/d/a.pdf", false, false, "/d/a.pdf.decrypted"},
        {"/d/.age", false, false, "/d/.age.decrypted"},
        {"/d.txt/a", false, false, "/d.txt/a.decrypted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wizard::ProposedTarget(c.source, c.encrypt, c.age), c.target) << c.source;
    }
}

TEST_F(DesktopWizardTest, AFileGivenChoosesTheOperationAndProposesATarget) {
    struct Case {
        const char* name;
        std::string content;
        bool decrypt;
        const char* target;
    };
    // The content picks the operation. A .txt file holding lines of 0s and 1s counts as encrypted,
    // and its proposal drops the .txt. mail.asc with armored content is decrypted but has no known
    // ending, so it gets .decrypted. An empty file is offered for encryption.
    const Case cases[] = {
        {"report.pdf", "%PDF-1.4 ...", false, "report.pdf.txt"},
        {"report.pdf.txt", "0111100\r\n1010110\r\n", true, "report.pdf"},
        {"mail.age", AgeHeader, true, "mail"},
        {"mail.asc", ArmoredAge, true, "mail.asc.decrypted"},
        {"empty", "", false, "empty.txt"},
    };
    for (const Case& c : cases) {
        // A fresh wizard per case keeps any choice made for one file from reaching the next.
        wizard::Wizard fresh;
        fresh.OnEnd = [] {};
        WriteFile(dir / c.name, c.content);
        fresh.OpenFile(Q(dir / c.name));
        fresh.Start();
        EXPECT_TRUE(fresh.StartPage().isVisible());
        EXPECT_EQ(fresh.StartPage().op[1]->isChecked(), c.decrypt) << c.name;
        // Focus starts on the option the file chose, so the keyboard begins at the choice made.
        EXPECT_EQ(fresh.StartPage().focusWidget(), fresh.StartPage().op[c.decrypt ? 1 : 0]);
        fresh.StartPage().cmdNext->click();
        EXPECT_EQ(fresh.FilePage().txtIn->text(), Q(dir / c.name));
        EXPECT_EQ(fresh.FilePage().txtOut->text(), Q(dir / c.target)) << c.name;
    }
    // A named pipe is not read (nothing would ever come): it is offered for encryption.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    wizard.OpenFile(Q(dir / "pipe"));
    // Opening a FIFO for reading blocks until a writer appears, so reading the pipe's content here
    // would hang the test.
    EXPECT_TRUE(start().op[0]->isChecked());
}

TEST_F(DesktopWizardTest, ProposedTargetFollowsTheOperationAndFormatUnlessTyped) {
    WriteFile(dir / "a.pdf", "data");
    wizard.OpenFile(Q(dir / "a.pdf"));
    wizard.Start();
    start().op[1]->setChecked(true); // the user decides otherwise
    start().cmdNext->click();
    // Decrypting a file with no known ending proposes its name plus .decrypted.
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.decrypted"));
    // Back followed by another choice proposes the target again, because the target was not typed.
    files().cmdBack->click();
    start().op[0]->setChecked(true);
    start().cmdNext->click();
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.txt"));

    // The age format chosen later: the proposal follows; an existing file is asked about
    // by its name, and on No the target and the format stay as they were.
    files().cmdNext->click();
    ASSERT_TRUE(password().isVisible());
    WriteFile(dir / "a.pdf.age", "keep");
    messages.answers = {MsgAnswer::No};
    // Checking the age box proposes a new target. a.pdf.age already exists, so the question comes
    // at once and names the file.
    password().chkAge->setChecked(true);
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файл-приемник «a.pdf.age» уже существует. Удалить его и записать новый?");
    EXPECT_TRUE(password().isVisible());
    // After No, everything is as it was before the click: the .txt target, the default format and
    // an unchecked box.
    EXPECT_EQ(wizard.State.TargetFile(), Q(dir / "a.pdf.txt"));
    EXPECT_FALSE(wizard.State.AgeFormat());
    EXPECT_FALSE(password().chkAge->isChecked());
    fs::remove(dir / "a.pdf.age");
    // The box is cycled off and on, so checking it is a fresh change made after the file was
    // removed.
    password().chkAge->setChecked(false);
    password().chkAge->setChecked(true);
    EXPECT_EQ(wizard.State.TargetFile(), Q(dir / "a.pdf.age"));
    // The proposal is written back into the file page's box, keeping the two in step.
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.age"));
    password().chkAge->setChecked(false);
    EXPECT_EQ(wizard.State.TargetFile(), Q(dir / "a.pdf.txt"));

    // A typed target is never changed.
    files().txtOut->setText(Q(dir / "mine"));
    password().chkAge->setChecked(true);
    EXPECT_EQ(files().txtOut->text(), Q(dir / "mine"));
    // Going back must not propose a new target either.
    password().cmdBack->click();
    EXPECT_EQ(files().txtOut->text(), Q(dir / "mine"));
}

// Answering No to the age question keeps the default format. The run therefore writes a.pdf.txt,
// and the existing a.pdf.age stays as it was.
TEST_F(DesktopWizardTest, AnAgeResultKeptOnTheQuestionLeavesTheRunInItsFormerFormat) {
    WriteFile(dir / "a.pdf", SampleBytes(2000));
    WriteFile(dir / "a.pdf.age", "keep");
    wizard.OpenFile(Q(dir / "a.pdf"));
    start().cmdNext->click();
    files().cmdNext->click();
    ASSERT_TRUE(password().isVisible());
    messages.answers = {MsgAnswer::No};
    password().chkAge->setChecked(true);
    ASSERT_EQ(messages.shown.size(), 1U);
    password().txtPass->setText("password");
    password().cmdNext->click();
    // There is still only one message, because the run itself asked nothing.
    EXPECT_EQ(messages.shown.size(), 1U);
    ASSERT_EQ(proc().lblStatus->text(), QString::fromUtf8("Операция проведена успешно!"));
    EXPECT_EQ(ReadFile(dir / "a.pdf.age"), "keep");
    CryptMod::NullProgress quiet;
    // The default format must give the same bytes for the same source and password. Equal files
    // therefore show the run used that format and no age option.
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "a.pdf", dir / "expected", "password", quiet));
    EXPECT_EQ(ReadFile(dir / "a.pdf.txt"), ReadFile(dir / "expected"));
}

// Without age, the proposed target a.pdf.txt already exists. The question comes on the file page's
// Next and, unlike the one from the age box, does not name the file.
TEST_F(DesktopWizardTest, AnExistingProposedTargetIsAskedAbout) {
    WriteFile(dir / "a.pdf", "data");
    WriteFile(dir / "a.pdf.txt", "keep");
    wizard.OpenFile(Q(dir / "a.pdf"));
    wizard.Start();
    start().cmdNext->click();
    messages.answers = {MsgAnswer::No};
    files().cmdNext->click();
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файл-приемник уже существует. Удалить его и записать новый?");
    // After No, the wizard stays on the file page.
    EXPECT_TRUE(files().isVisible());
}

TEST_F(DesktopWizardTest, FilesDroppedOnThePagesFillTheSource) {
    // Lines of 0s and 1s ending in CRLF are enough for a.pdf.txt to count as encrypted.
    WriteFile(dir / "a.pdf.txt", "0111100\r\n");
    WriteFile(dir / "b.bin", "data");
    wizard.Start();
    Drop(start().Label3, dir / "a.pdf.txt"); // anywhere on the page: the label passes it on
    // The dropped file's content chose decrypt on the start page.
    EXPECT_TRUE(start().op[1]->isChecked());
    start().cmdNext->click();
    EXPECT_EQ(files().txtIn->text(), Q(dir / "a.pdf.txt"));
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf"));

    struct Case {
        QWidget* target;
        const char* file;
        const char* source;   // txtIn afterwards
        const char* proposed; // txtOut afterwards
    };
    // Each drop changes the state the next one meets. The last drop lands on the target box, which
    // takes the path as the target and keeps the source from the drop before.
    const Case cases[] = {
        {files().Label4, "b.bin", "b.bin", "b.bin.decrypted"},
        {&files(), "a.pdf.txt", "a.pdf.txt", "a.pdf"},
        {files().txtIn, "b.bin", "b.bin", "b.bin.decrypted"},
        {files().txtOut, "a.pdf.txt", "b.bin", "a.pdf.txt"}, // the target box takes the target
    };
    for (const Case& c : cases) {
        Drop(c.target, dir / c.file);
        EXPECT_EQ(files().txtIn->text(), Q(dir / c.source)) << c.file;
        EXPECT_EQ(files().txtOut->text(), Q(dir / c.proposed)) << c.file;
    }
}

namespace {

// Relative luminance and contrast ratio as WCAG defines them.
double Luminance(QColor c) {
    // Turns a 0..1 sRGB channel into linear light: small values scale linearly and the rest follow
    // the 2.4 power curve.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // White gives 0.2126 + 0.7152 + 0.0722 = 1 and black gives 0, with green weighing most.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The ratio runs from 1 for equal colours to (1 + 0.05) / (0 + 0.05) = 21 for white against
    // black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text against its background in a rendered area: the background is
// the most frequent colour, the text the colour that stands out most from it.
double TextContrast(const QImage& image, QRect area) {
    // Pixels are counted per exact colour. The area is first clipped to the image, so a widget
    // partly outside the grab is never read out of range.
    std::map<QRgb, int> counts;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    // On a tie, max_element keeps the first maximum, so the lowest colour value wins.
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Starting at 1 means an area of a single colour reports 1, the lowest possible ratio.
    double best = 1;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, Contrast(QColor(colour), QColor(background)));
    }
    return best;
}

// Sets a desktop-wide look for one test and puts the former one back afterwards.
class ScopedLook {
public:
    // The style is saved by name and recreated from the factory on restore, because the current
    // style object does not survive setStyle.
    ScopedLook(const QString& style, const QPalette& palette)
        : style_(QApplication::style()->name()), palette_(QApplication::palette()) {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(palette);
    }
    // The destructor restores on every exit, including a failed ASSERT that returns early from the
    // test body.
    ~ScopedLook() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }

private:
    QString style_;
    QPalette palette_;
};

} // namespace

// On all four pages, every visible and enabled label or button with text must reach 4.5:1 against
// its background. The desktop here uses Fusion with a dark palette.
TEST_F(DesktopWizardTest, EveryTextReadsOnADarkTheme) {
    const ScopedLook dark(QStringLiteral("Fusion"), DarkPalette());
    wizard::Wizard themed;
    themed.OnEnd = [] {};
    themed.State.SetEncryptMode(true); // the password page then shows the format choice too
    QWidget* pages[] = {&themed.StartPage(), &themed.FilePage(), &themed.PasswordPage(),
                        &themed.ProcessingPage()};
    // These two are shown and enabled so the loop, which skips hidden and disabled widgets,
    // measures them too.
    themed.ProcessingPage().frame->show();
    themed.ProcessingPage().Command1->setEnabled(true);
    for (QWidget* page : pages) {
        page->show();
        // Each page is grabbed once, and each widget's rectangle is then mapped into page
        // coordinates.
        const QImage image = page->grab().toImage();
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            const bool hasText =
                qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
            // Labels and buttons are the widgets that carry a text property, and empty ones have
            // nothing to read.
            if (!hasText || !widget->isVisible() || !widget->isEnabled() ||
                widget->property("text").toString().isEmpty()) {
                continue;
            }
            const QRect area(widget->mapTo(page, QPoint(0, 0)), widget->size());
            EXPECT_GE(TextContrast(image, area), 4.5)
                << page->objectName().toStdString() << " " << widget->objectName().toStdString();
        }
        page->hide();
    }
}

TEST_F(DesktopWizardTest, EveryPageOpensWhereThePreviousOneWas) {
    wizard.Start();
    // availableGeometry leaves out desktop panels, so the page is centred on the usable area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred the first time (to the pixel, halves rounded either way).
    EXPECT_LE((start().frameGeometry().center() - screen.center()).manhattanLength(), 4);
    start().move(40, 30); // moved by the user
    start().cmdNext->click();
    // Next opens the file page where the start page was, and Back does the same in the other
    // direction.
    EXPECT_EQ(files().pos(), QPoint(40, 30));
    files().move(70, 90);
    files().cmdBack->click();
    EXPECT_EQ(start().pos(), QPoint(70, 90));
}

// Enter presses Next on the first three pages, while the processing page's Next is not the
// default.
TEST_F(DesktopWizardTest, NextIsDrawnAsTheDefaultButtonOnTheFirstThreePages) {
    wizard::WizardPage* pages[] = {&start(), &files(), &password(), &proc()};
    for (wizard::WizardPage* page : pages) {
        page->show();
        const bool expected = page != &proc();
        EXPECT_EQ(page->cmdNext->isDefault(), expected) << page->objectName().toStdString();
        // Its frame is black where the others' is their own colour.
        const QImage next = page->cmdNext->grab().toImage();
        const QImage exit = page->cmdExit->grab().toImage();
        // The default button is recognised by a black pixel at the middle of its left edge.
        EXPECT_EQ(next.pixelColor(0, next.height() / 2) == QColor(Qt::black), expected);
        EXPECT_NE(exit.pixelColor(0, exit.height() / 2), QColor(Qt::black));
        page->hide();
    }
}

// Each control's Alt letter must be the one listed, and no letter may repeat on a page. The
// processing page uses other letters for its Next and Exit and for its extra button.
TEST_F(DesktopWizardTest, AltLettersReachEveryButtonOptionAndBox) {
    struct Case {
        wizard::WizardPage* page;
        std::vector<std::pair<QWidget*, QString>> keys; // control, its letter
    };
    const auto common = [](wizard::WizardPage& page) {
        return std::vector<std::pair<QWidget*, QString>>{
            {page.cmdHelp, "П"}, {page.cmdBack, "Н"}, {page.cmdNext, "Д"}, {page.cmdExit, "О"}};
    };
    auto startKeys = common(start());
    startKeys.insert(startKeys.end(), {{start().op[0], "З"}, {start().op[1], "Р"}});
    auto fileKeys = common(files());
    fileKeys.insert(fileKeys.end(), {{files().cmdViewIn, "Б"},
                                     {files().cmdViewOut, "З"},
                                     {files().Label2, "В"},
                                     {files().Label3, "У"}});
    auto passwordKeys = common(password());
    passwordKeys.insert(
        passwordKeys.end(),
        {{password().chkShowSym, "С"}, {password().Label3, "А"}, {password().chkAge, "Ф"}});
    const std::vector<std::pair<QWidget*, QString>> procKeys{
        {proc().cmdHelp, "П"}, {proc().cmdBack, "Н"},  {proc().cmdNext, "Ч"},
        {proc().cmdExit, "В"}, {proc().Command1, "О"},
    };
    const Case cases[] = {{&start(), startKeys},
                          {&files(), fileKeys},
                          {&password(), passwordKeys},
                          {&proc(), procKeys}};
    for (const Case& c : cases) {
        std::set<QString> used;
        for (const auto& [control, letter] : c.keys) {
            // mnemonic() takes the letter after '&' in the text and returns Alt plus that letter,
            // so a text without '&' fails the comparison.
            const QKeySequence key = QKeySequence::mnemonic(control->property("text").toString());
            EXPECT_EQ(key, QKeySequence(QStringLiteral("Alt+") + letter))
                << control->objectName().toStdString();
            // insert returns false for a letter already in the set, which catches a clash.
            EXPECT_TRUE(used.insert(letter).second) << "twice on a page: " << letter.toStdString();
        }
    }
    // The labels lead to their boxes.
    EXPECT_EQ(files().Label2->buddy(), files().txtIn);
    EXPECT_EQ(files().Label3->buddy(), files().txtOut);
    EXPECT_EQ(password().Label3->buddy(), password().txtPass);
}

namespace {

// Returns null when no accessible interface can be made for the object.
QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

TEST_F(DesktopWizardTest, ScreenReadersHearNamesProgressAndStatus) {
    struct Case {
        QWidget* control;
        const char* name;
    };
    const Case cases[] = {
        {files().txtIn, "Выберите файл, с которым будет проводиться выбранное действие"},
        {files().txtOut, "Укажите файл, куда будет записан результат"},
        {files().cmdViewIn, "Обзор: файл-источник"},
        {files().cmdViewOut, "Обзор: файл-приемник"},
        {password().txtPass, "Пароль"},
        {password().chkShowSym, "Отображать символы вместо звездочек"},
        {start().op[0], "Зашифровать файл"},
        {start().cmdNext, "Далее"}, // without the arrows
        {start().cmdBack, "Назад"},
        {proc().cmdNext, "Начало"},
        {proc().shpB, "Ход выполнения"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* accessible = Accessible(c.control);
        ASSERT_NE(accessible, nullptr) << c.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.name));
    }

    // A run: the bar goes to 100 % and each change of the status line is told once.
    WriteFile(dir / "plain", SampleBytes(3000));
    // The run is set up directly in State, bypassing the earlier pages. The assertions after Go
    // rely on the run having finished, with every announcement already collected.
    wizard.State.SetEncryptMode(true);
    wizard.State.Password = "password";
    wizard.State.Job.sources = {dir / "plain"};
    wizard.State.Job.target = dir / "enc.txt";
    std::vector<std::pair<QObject*, QAccessible::Event>> told;
    // The listener records each announcement as a pair of object and event type.
    wizard::SetAnnouncementListener(
        [&](QAccessibleEvent& event) { told.emplace_back(event.object(), event.type()); });
    proc().show();
    proc().Go();
    // The listener is removed before counting, so no later event joins the counts and nothing
    // later refers to the local vector.
    wizard::SetAnnouncementListener(nullptr);
    const auto count = [&](QObject* object, QAccessible::Event type) {
        return std::count(told.begin(), told.end(), std::make_pair(object, type));
    };
    EXPECT_EQ(count(proc().lblStatus, QAccessible::NameChanged), 2); // the run starts, ends
    // The label's own telling of its text is quiet: it tells only while it has no name.
    EXPECT_EQ(proc().lblStatus->accessibleName(), proc().lblStatus->text());
    // The bar's description must change at least once during the run.
    EXPECT_GE(count(proc().shpB, QAccessible::DescriptionChanged), 1);
    QAccessibleInterface* bar = Accessible(proc().shpB);
    // Value and description both end at "100 %", with a space before the sign.
    EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("100 %"));
    EXPECT_EQ(bar->text(QAccessible::Description), QStringLiteral("100 %"));
}

TEST_F(DesktopWizardTest, TextsFitTheirPlacesUnderALargeDesktopFont) {
    // The pages keep their own font, laid out for their fixed size: a larger desktop font
    // (here 12 points) leaves them as they are, and every text keeps fitting.
    const QFont saved = QApplication::font();
    // Only the point size changes, to 12, which is larger than the pages' own 8.
    QFont large = saved;
    large.setPointSize(12);
    QApplication::setFont(large);
    wizard::Wizard big;
    big.OnEnd = [] {};
    QWidget* pages[] = {&big.StartPage(), &big.FilePage(), &big.PasswordPage(),
                        &big.ProcessingPage()};
    for (QWidget* page : pages) {
        // The titles are as large as ever; the body text is what a desktop font could
        // have pushed out of its place.
        for (auto* label : page->findChildren<QLabel*>()) {
            if (label->font().pointSize() != 8) {
                continue;
            }
            // A wrapping label needs the height its text takes at its current width. A single-line
            // label must fit its size hint in both height and width.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
            EXPECT_LE(needed, label->height()) << label->objectName().toStdString();
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width())
                    << label->objectName().toStdString();
            }
        }
        for (auto* button : page->findChildren<QAbstractButton*>()) {
            // The '&' that marks the Alt letter is not drawn, so it is removed before the width is
            // measured.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text().remove('&')),
                      button->width())
                << button->objectName().toStdString();
            // Buttons stay at 8 points even though the application font is now 12.
            EXPECT_EQ(button->font().pointSize(), 8) << button->objectName().toStdString();
        }
    }
    // The font is put back so later tests lay out with the former one.
    QApplication::setFont(saved);
}

namespace {

// Shows page as the active window, so that focus moves as it does on a desktop.
void Activate(QWidget& page) {
    page.show();
    page.activateWindow();
    // The test waits until the window system reports the page active, because setFocus does not
    // move focus into an inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
}

// The controls of a page that Tab reaches now.
std::vector<QWidget*> Focusable(QWidget& page) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        // A widget counts as a Tab stop when its focus policy has the TabFocus bit, it would be
        // visible once the page is shown, and it is enabled.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&page) &&
            widget->isEnabled()) {
            controls.push_back(widget);
        }
    }
    return controls;
}

} // namespace

// This runs on a light and a dark palette, over every Tab stop of each page and of two dialogs.
// The pixel two points outside the control's top and left edges must differ by at least 3:1 from
// the pixels on both sides of it.
TEST_F(DesktopWizardTest, TheFocusedControlHasAMarkThatStandsOutOnLightAndDarkThemes) {
    // The light theme is the application's palette as it stands, and the dark one comes from the
    // helper.
    const struct {
        const char* theme;
        QPalette palette;
    } themes[] = {{"light", QApplication::palette()}, {"dark", DarkPalette()}};
    WriteFile(dir / "plain", "text");
    CryptMod::NullProgress quiet;
    // An encrypted file gives the processing page a run that can complete.
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain", dir / "plain.txt", "password", quiet));
    for (const auto& theme : themes) {
        const ScopedLook look(QStringLiteral("Fusion"), theme.palette);
        wizard::Wizard themed;
        themed.OnEnd = [] {};
        themed.State.SetEncryptMode(false);
        themed.State.Password = "password";
        themed.State.Job.sources = {dir / "plain.txt"};
        themed.State.Job.target = dir / theme.theme;
        themed.ProcessingPage().show();
        themed.ProcessingPage().Go(); // frees the page's buttons and the decrypted file's
        themed.ProcessingPage().hide();
        themed.State.SetEncryptMode(true); // the password page shows the format choice too
        // The wizard's own dialogs draw the pages' ring too.
        wizard::NewKeyDialog newKey(&themed.PasswordPage());
        // The key-password dialog is opened for a key file path, which it shows.
        wizard::PassphraseDialog keyPassword(&themed.PasswordPage(),
                                             QString::fromStdString((dir / "key.txt").string()));
        QWidget* pages[] = {&themed.StartPage(),
                            &themed.FilePage(),
                            &themed.PasswordPage(),
                            &themed.ProcessingPage(),
                            &newKey,
                            &keyPassword};
        for (QWidget* page : pages) {
            Activate(*page);
            const std::vector<QWidget*> controls = Focusable(*page);
            // Requiring at least three Tab stops per page means an empty list cannot pass.
            EXPECT_GE(controls.size(), 3U) << page->objectName().toStdString();
            for (QWidget* control : controls) {
                control->setFocus(Qt::TabFocusReason);
                // Lets the focus change and its repaint happen before the grab.
                QCoreApplication::processEvents();
                ASSERT_EQ(QApplication::focusWidget(), control);
                const QImage image = page->grab().toImage();
                const QRect area(control->mapTo(page, QPoint(0, 0)), control->size());
                // Two pixels out from the control's top and left edges, and what lies on
                // either side of that: the mark must stand out from both.
                const std::pair<QPoint, QPoint> sides[] = {
                    {QPoint(area.center().x(), area.top() - 2), QPoint(0, 1)},
                    {QPoint(area.left() - 2, area.center().y()), QPoint(1, 0)},
                };
                for (const auto& [mark, inwards] : sides) {
                    const QColor at = image.pixelColor(mark);
                    const QColor inside = image.pixelColor(mark + inwards);
                    // With the mark at top - 2 and inwards (0, 1), inside is top - 1 and outside
                    // is top - 4, beyond the mark.
                    const QColor outside = image.pixelColor(mark - 2 * inwards);
                    EXPECT_GE(Contrast(at, inside), 3.0)
                        << theme.theme << " " << control->objectName().toStdString();
                    EXPECT_GE(Contrast(at, outside), 3.0)
                        << theme.theme << " " << control->objectName().toStdString();
                }
            }
            page->hide();
        }
    }
}

// On the file page, a focused button is the default and Enter presses it, while in a text box
// Enter presses Next. Clicks are counted per button to prove exactly one press.
TEST_F(DesktopWizardTest, TheDefaultFrameFollowsTheButtonEnterPresses) {
    // The file dialogs that the browse buttons ask for go to ScriptedDialogs instead of the
    // desktop.
    ScriptedDialogs dialogs;
    Activate(files());
    std::map<QPushButton*, int> clicks;
    for (QPushButton* button : files().findChildren<QPushButton*>()) {
        // Each button's pointer is captured by value, so its clicks are counted under its own key.
        QObject::connect(button, &QPushButton::clicked, [&clicks, button] { ++clicks[button]; });
    }
    const struct {
        QWidget* focus;
        QPushButton* pressed; // by Enter, and framed as the default button
    } cases[] = {
        {files().txtIn, files().cmdNext},   {files().cmdViewIn, files().cmdViewIn},
        {files().txtOut, files().cmdNext},  {files().cmdViewOut, files().cmdViewOut},
        {files().cmdHelp, files().cmdHelp}, {files().txtIn, files().cmdNext},
    };
    for (const auto& c : cases) {
        c.focus->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        for (QPushButton* button : files().findChildren<QPushButton*>()) {
            EXPECT_EQ(button->isDefault(), button == c.pressed)
                << c.focus->objectName().toStdString() << " " << button->objectName().toStdString();
            const QImage drawn = button->grab().toImage();
            EXPECT_EQ(drawn.pixelColor(0, drawn.height() / 2) == QColor(Qt::black),
                      button == c.pressed)
                << button->objectName().toStdString();
        }
        clicks.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The map must hold exactly one click, for the expected button, and nothing else.
        EXPECT_EQ(clicks, (std::map<QPushButton*, int>{{c.pressed, 1}}))
            << c.focus->objectName().toStdString();
        // Messages from the press are cleared between cases.
        messages.shown.clear();
    }
    // A browse dialog cancelled (Esc): the focus is back on its button, which keeps the
    // frame.
    files().cmdViewIn->setFocus(Qt::TabFocusReason);
    files().cmdViewIn->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(files().cmdViewIn->isDefault());
    EXPECT_FALSE(files().cmdNext->isDefault());
}

TEST_F(DesktopWizardTest, TypedPathsProposeATargetExpandTildeAndBrowseFromTheirFolder) {
    ScriptedDialogs dialogs;
    // HOME points at the test folder, so '~' expands into it, and it is put back at the end.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
    WriteFile(dir / "report.pdf", "%PDF");
    start().op[0]->setChecked(true);
    start().cmdNext->click();
    // Typed character by character, the source proposes a target as a given file does.
    QTest::keyClicks(files().txtIn, QStringLiteral("~/report.pdf"));
    // The box keeps '~' as typed, while the checked state holds the expanded path.
    EXPECT_EQ(files().txtOut->text(), QStringLiteral("~/report.pdf.txt"));
    files().cmdNext->click();
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0].text);
    EXPECT_EQ(wizard.State.SourceFile(), Q(dir / "report.pdf"));
    EXPECT_EQ(wizard.State.TargetFile(), Q(dir / "report.pdf.txt"));
    password().cmdBack->click();
    // A target the user typed stays as typed while the source changes.
    files().txtOut->clear();
    QTest::keyClicks(files().txtOut, QStringLiteral("~/mine.txt"));
    // Typing into the source proposes a new target only while the target has not been typed by
    // hand.
    QTest::keyClicks(files().txtIn, QStringLiteral("x"));
    EXPECT_EQ(files().txtOut->text(), QStringLiteral("~/mine.txt"));

    // «Обзор...» opens in the folder of its own box's path, else of the other box's.
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    // Browse starts in the folder of its own box's path. If that box is empty or its folder is
    // missing, it starts in the other box's folder. '~' expands here as well.
    const struct {
        QString in, out;
        QPushButton* browse;
        fs::path folder;
    } cases[] = {
        {Q(dir / "in" / "a.bin"), Q(dir / "out" / "b.txt"), files().cmdViewIn, dir / "in"},
        {Q(dir / "in" / "a.bin"), Q(dir / "out" / "b.txt"), files().cmdViewOut, dir / "out"},
        {"", Q(dir / "out" / "b.txt"), files().cmdViewIn, dir / "out"},
        {Q(dir / "in" / "a.bin"), "", files().cmdViewOut, dir / "in"},
        {"~/in/a.bin", "", files().cmdViewIn, dir / "in"},
        {Q(dir / "gone" / "a.bin"), Q(dir / "out" / "b"), files().cmdViewIn, dir / "out"},
    };
    for (const auto& c : cases) {
        files().txtIn->setText(c.in);
        files().txtOut->setText(c.out);
        // requests records each dialog asked for, and one is expected per click.
        dialogs.requests.clear();
        c.browse->click();
        ASSERT_EQ(dialogs.requests.size(), 1U);
        EXPECT_EQ(dialogs.requests[0].initialDir, Q(c.folder)) << c.in.toStdString();
    }
    qputenv("HOME", savedHome);
}

// On a dark desktop, the text boxes, check indicators and radio indicator must keep a light field,
// with lightness at least 0.9. What is written or marked on that field must reach 4.5:1.
TEST_F(DesktopWizardTest, BoxesAndChoicesStayLegibleOnADarkTheme) {
    const ScopedLook dark(QStringLiteral("Fusion"), DarkPalette());
    wizard::Wizard themed;
    themed.OnEnd = [] {};
    themed.State.SetEncryptMode(true);
    themed.FilePage().txtIn->setText(QStringLiteral("/home/anna/отчет.pdf"));
    themed.PasswordPage().txtPass->setText(QStringLiteral("пароль"));
    themed.PasswordPage().chkShowSym->setChecked(true);
    themed.PasswordPage().chkAge->setChecked(true);
    themed.StartPage().op[1]->setChecked(true);
    // Gives the indicator rectangle of a check or radio button as the current style places it, in
    // the button's own coordinates.
    const auto indicator = [](QAbstractButton* button, QStyle::SubElement element) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(element, &option, button);
    };
    const struct {
        QWidget* control;
        QRect area; // in the control; empty for all of it
    } cases[] = {
        {themed.FilePage().txtIn, {}},
        {themed.PasswordPage().txtPass, {}},
        {themed.PasswordPage().chkShowSym,
         indicator(themed.PasswordPage().chkShowSym, QStyle::SE_CheckBoxIndicator)},
        {themed.PasswordPage().chkAge,
         indicator(themed.PasswordPage().chkAge, QStyle::SE_CheckBoxIndicator)},
        {themed.StartPage().op[1],
         indicator(themed.StartPage().op[1], QStyle::SE_RadioButtonIndicator)},
    };
    for (const auto& c : cases) {
        // Each control is measured within its own top-level page.
        QWidget* page = c.control->window();
        page->show();
        const QImage image = page->grab().toImage();
        QRect area = c.area.isEmpty() ? c.control->rect() : c.area;
        area = area.adjusted(2, 2, -2, -2); // inside the frame
        // Only the top-left corner is mapped, which moves the trimmed area into page coordinates
        // and keeps its size.
        area.moveTopLeft(c.control->mapTo(page, area.topLeft()));
        // A light field, and what is written or marked on it stands out.
        std::map<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                ++counts[image.pixel(x, y)];
            }
        }
        // The most frequent colour is taken as the field.
        const QColor field(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                               return a.second < b.second;
                           })->first);
        EXPECT_GE(field.lightnessF(), 0.9) << c.control->objectName().toStdString();
        EXPECT_GE(TextContrast(image, area), 4.5) << c.control->objectName().toStdString();
        page->hide();
    }
}

namespace {

// Every object a screen reader reaches from interface down.
void Reachable(QAccessibleInterface* interface, std::set<QObject*>& found) {
    // Walks the accessible tree depth first, skipping null children and adding each object before
    // its children.
    for (int i = 0; i < interface->childCount(); ++i) {
        if (QAccessibleInterface* child = interface->child(i)) {
            found.insert(child->object());
            Reachable(child, found);
        }
    }
}

} // namespace

// What the desktop's screen-reader bridge offers as an object's actions.
namespace QAccessibleBridgeUtils {
// This is Qt's own function, declared here so the test can call it directly.
Q_GUI_EXPORT QStringList effectiveActionNames(QAccessibleInterface* iface);
}

// Each page must be a Dialog named by its title, with its Next button and title label reachable.
// The listed decorative widgets must not be reachable.
TEST_F(DesktopWizardTest, ScreenReadersMeetDialogsNamedByTitleWithoutDecorations) {
    wizard.State.SetEncryptMode(true);
    // Next with encryption chosen gives the file page its encryption title.
    start().cmdNext->click();
    const struct {
        wizard::WizardPage* page;
        const char* name;
    } cases[] = {
        {&start(), "Добро пожаловать в Velmora!"},
        {&files(), "Зашифровать файл"},
        {&password(), "Введите пароль"},
        {&proc(), "Выполнение..."},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* page = Accessible(c.page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->role(), QAccessible::Dialog);
        EXPECT_EQ(page->text(QAccessible::Name), QString::fromUtf8(c.name));
        std::set<QObject*> reached;
        Reachable(page, reached);
        EXPECT_TRUE(reached.count(c.page->cmdNext) && reached.count(c.page->Label1)) << c.name;
        for (QWidget* widget : c.page->findChildren<QWidget*>()) {
            const bool decorative =
                widget->objectName() == "Shape1" || widget->objectName() == "Line1" ||
                widget->objectName() == "shpS" || widget->objectName() == "focusMark";
            if (decorative) {
                EXPECT_FALSE(reached.count(widget))
                    << c.name << " " << widget->objectName().toStdString();
            }
        }
        // The bar must be reachable on the processing page only.
        EXPECT_TRUE(c.page != &proc() || reached.count(proc().shpB));
    }
    // The bar reads its percentage and offers nothing to press or set.
    QAccessibleInterface* bar = Accessible(proc().shpB);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    // Before any run, the bar reads "0 %".
    EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("0 %"));
    const QStringList actions = QAccessibleBridgeUtils::effectiveActionNames(bar);
    // The bar must offer neither increase nor decrease, because its value is not the user's to
    // set.
    EXPECT_FALSE(actions.contains(QAccessibleActionInterface::increaseAction()))
        << actions.join(' ').toStdString();
    EXPECT_FALSE(actions.contains(QAccessibleActionInterface::decreaseAction()));
}

// Each case runs on a dark desktop: several sources, a folder, the unpack choice and the batch
// results list. Each must read at 4.5:1 and sit on a light background with lightness above 0.75.
TEST_F(DesktopWizardTest, SeveralFilesAndFoldersReadOnADarkTheme) {
    const ScopedLook dark(QStringLiteral("Fusion"), DarkPalette());
    WriteFile(dir / "a.pdf", "a");
    WriteFile(dir / "b.pdf", "b");
    fs::create_directory(dir / "photos");
    wizard::Wizard themed;
    themed.OnEnd = [] {};
    themed.State.SetEncryptMode(true);
    wizard::frmStep1& page = themed.FilePage();
    wizard::frmProc& processing = themed.ProcessingPage();
    // Two source and target pairs, each with its result, give the list and its folder button text
    // to show.
    processing.results->Show(
        {{dir / "a.pdf", dir / "a.pdf.txt"}, {dir / "b.pdf", dir / "b.pdf.txt"}},
        {{dir / "a.pdf", dir / "a.pdf.txt", std::nullopt, false},
         {dir / "b.pdf", dir / "b.pdf.txt", std::nullopt, true}},
        true);
    processing.results->show();
    processing.results->setEnabled(true);
    struct Case {
        // arrange puts the page into the state whose controls are then measured.
        std::function<void()> arrange;
        QWidget* page;
        std::vector<QWidget*> controls;
    };
    const Case cases[] = {
        {[&] {
             page.SetSources({Q(dir / "a.pdf"), Q(dir / "b.pdf")});
         },
         &page,
         {page.lblFiles, page.lstIn, page.cmdFolderIn, page.Label3}},
        {[&] { page.SetSource(Q(dir / "photos")); }, &page, {page.lblFolderWhy}},
        {[&] {
             // Decrypt mode with a .tar.age source brings up the unpack box.
             themed.State.SetEncryptMode(false);
             page.SetSource(Q(dir / "photos.tar.age"));
         },
         &page,
         {page.chkUnpack}},
        {[] {}, &processing, {processing.results->list, processing.results->cmdOpenFolder}},
    };
    for (const Case& c : cases) {
        c.arrange();
        c.page->show();
        const QImage image = c.page->grab().toImage();
        for (QWidget* control : c.controls) {
            ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString();
            const QRect area(control->mapTo(c.page, QPoint(0, 0)), control->size());
            EXPECT_GE(TextContrast(image, area), 4.5) << control->objectName().toStdString();
            // On the page's own light look, not the desktop's dark one.
            std::map<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    ++counts[image.pixel(x, y)];
                }
            }
            const auto most =
                std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_GT(QColor(most->first).lightnessF(), 0.75)
                << control->objectName().toStdString();
        }
        c.page->hide();
    }
}

TEST_F(DesktopWizardTest, TheKeyModesReadAndMarkTheFocusOnADarkTheme) {
    const ScopedLook dark(QStringLiteral("Fusion"), DarkPalette());
    // A file that opens only with a key, for the key-file mode.
    WriteFile(dir / "plain", "text");
    CryptMod::NullProgress quiet;
    CryptMod::EncryptOptions toKey;
    toKey.format = CryptMod::FileFormat::Age;
    toKey.recipients = {"age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p"};
    // The file is encrypted to a recipient with no password, so only a key opens it.
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain", dir / "for-key.age", {}, quiet, toKey));

    wizard::Wizard recipients;
    recipients.OnEnd = [] {};
    recipients.State.SetEncryptMode(true);
    wizard::frmStep2& encrypting = recipients.PasswordPage();
    encrypting.chkAge->setChecked(true);
    encrypting.optKeys->setChecked(true);
    encrypting.recipients->txtRecipients->setPlainText(QStringLiteral("age1...\n"));
    encrypting.txtRecipientsFile->setText(QStringLiteral("/home/anna/keys.txt"));
    wizard::Wizard keyFile;
    keyFile.OnEnd = [] {};
    keyFile.State.Job.sources = {dir / "for-key.age"};
    keyFile.State.Job.target = dir / "for-key";
    wizard::frmStep2& decrypting = keyFile.PasswordPage();
    decrypting.keyChooser->txtKeyFile->setText(QStringLiteral("/home/anna/key.txt"));
    // A status line is set so that it is one of the texts measured.
    decrypting.keyChooser->SetStatus(QString::fromUtf8("Этот ключ не подходит."));

    for (wizard::frmStep2* page : {&encrypting, &decrypting}) {
        Activate(*page);
        // Both pages must be in a key mode rather than the password mode for the checks to mean
        // anything.
        ASSERT_NE(page->CurrentMode(), wizard::frmStep2::Mode::Password);
        const QImage image = page->grab().toImage();
        int texts = 0;
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            const bool hasText =
                qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
            if (!hasText || !widget->isVisible() || !widget->isEnabled() ||
                widget->property("text").toString().isEmpty()) {
                continue;
            }
            ++texts;
            const QRect area(widget->mapTo(page, QPoint(0, 0)), widget->size());
            EXPECT_GE(TextContrast(image, area), 4.5) << widget->objectName().toStdString();
        }
        // Requiring at least six texts keeps a page that shows little from passing.
        EXPECT_GE(texts, 6) << page->objectName().toStdString();
        for (QWidget* control : Focusable(*page)) {
            control->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), control);
            const QImage focused = page->grab().toImage();
            const QRect area(control->mapTo(page, QPoint(0, 0)), control->size());
            // Only the left side is checked here: two pixels out, against one pixel inside and two
            // further out.
            const QPoint mark(area.left() - 2, area.center().y());
            EXPECT_GE(Contrast(focused.pixelColor(mark), focused.pixelColor(mark + QPoint(1, 0))),
                      3.0)
                << control->objectName().toStdString();
            EXPECT_GE(Contrast(focused.pixelColor(mark), focused.pixelColor(mark - QPoint(2, 0))),
                      3.0)
                << control->objectName().toStdString();
        }
        page->hide();
    }
    // The dialog that makes a key, with everything it shows once the key is made.
    wizard::NewKeyDialog dialog(&encrypting);
    dialog.txtKeyFile->setText(Q(dir / "new.key"));
    // Create runs before the dialog is shown, so the grab includes what appears once a key exists.
    dialog.cmdCreate->click();
    dialog.show();
    const QImage image = dialog.grab().toImage();
    int texts = 0;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        const bool hasText =
            qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
        if (!hasText || !widget->isVisible() || !widget->isEnabled() ||
            widget->property("text").toString().isEmpty()) {
            continue;
        }
        ++texts;
        const QRect area(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        EXPECT_GE(TextContrast(image, area), 4.5) << widget->objectName().toStdString();
    }
    EXPECT_GE(texts, 6);
}

// The wizard on a desktop: files given on the command line or dropped on a page, dark
// themes, where pages open, the default button, Alt+letters, screen readers and a large
// desktop font. Runs without a display.
#include "QtTestSupport.h"
#include "TestSupport.h"
#include "cipher/FileCipher.h"
#include "wizard/PathEdit.h"
#include "wizard/ProgressAccessible.h"
#include "wizard/Shape.h"
#include "wizard/TargetName.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sys/stat.h>

using namespace testing_support;
using platform::MsgAnswer;

namespace {

class DesktopWizardTest : public ::testing::Test {
protected:
    DesktopWizardTest() {
        wizard.OnEnd = [] {};
    }

    wizard::frmStart& start() { return wizard.StartPage(); }
    wizard::frmStep1& files() { return wizard.FilePage(); }
    wizard::frmStep2& password() { return wizard.PasswordPage(); }
    wizard::frmProc& proc() { return wizard.ProcessingPage(); }

    // Drops a local file on widget, as the file manager does.
    static void Drop(QWidget* widget, const fs::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Q(file))});
        const QPointF inside(5, 5);
        QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
    }

    TempDir dir;
    RecordingMessageBoxes messages;
    RecordingLauncher launcher;
    wizard::Wizard wizard;
};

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
    const Case cases[] = {
        {"report.pdf", "%PDF-1.4 ...", false, "report.pdf.txt"},
        {"report.pdf.txt", "0111100\r\n1010110\r\n", true, "report.pdf"},
        {"mail.age", AgeHeader, true, "mail"},
        {"mail.asc", ArmoredAge, true, "mail.asc.decrypted"},
        {"empty", "", false, "empty.txt"},
    };
    for (const Case& c : cases) {
        wizard::Wizard fresh;
        fresh.OnEnd = [] {};
        WriteFile(dir / c.name, c.content);
        fresh.OpenFile(Q(dir / c.name));
        fresh.Start();
        EXPECT_TRUE(fresh.StartPage().isVisible());
        EXPECT_EQ(fresh.StartPage().op[1]->isChecked(), c.decrypt) << c.name;
        EXPECT_EQ(fresh.StartPage().focusWidget(), fresh.StartPage().op[c.decrypt ? 1 : 0]);
        fresh.StartPage().cmdNext->click();
        EXPECT_EQ(fresh.FilePage().txtIn->text(), Q(dir / c.name));
        EXPECT_EQ(fresh.FilePage().txtOut->text(), Q(dir / c.target)) << c.name;
    }
    // A named pipe is not read (nothing would ever come): it is offered for encryption.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    wizard.OpenFile(Q(dir / "pipe"));
    EXPECT_TRUE(start().op[0]->isChecked());
}

TEST_F(DesktopWizardTest, ProposedTargetFollowsTheOperationAndFormatUnlessTyped) {
    WriteFile(dir / "a.pdf", "data");
    wizard.OpenFile(Q(dir / "a.pdf"));
    wizard.Start();
    start().op[1]->setChecked(true); // the user decides otherwise
    start().cmdNext->click();
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.decrypted"));
    files().cmdBack->click();
    start().op[0]->setChecked(true);
    start().cmdNext->click();
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.txt"));

    // The age format chosen later: the proposal follows; an existing file is asked about,
    // and on No the target stays.
    files().cmdNext->click();
    ASSERT_TRUE(password().isVisible());
    WriteFile(dir / "a.pdf.age", "keep");
    messages.answers = {MsgAnswer::No};
    password().chkAge->setChecked(true);
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text,
              "Файл-приемник уже существует. Удалить его и записать новый?");
    EXPECT_EQ(wizard.State.TargetFile, Q(dir / "a.pdf.txt"));
    EXPECT_TRUE(wizard.State.AgeFormat);
    fs::remove(dir / "a.pdf.age");
    password().chkAge->setChecked(false);
    password().chkAge->setChecked(true);
    EXPECT_EQ(wizard.State.TargetFile, Q(dir / "a.pdf.age"));
    EXPECT_EQ(files().txtOut->text(), Q(dir / "a.pdf.age"));
    password().chkAge->setChecked(false);
    EXPECT_EQ(wizard.State.TargetFile, Q(dir / "a.pdf.txt"));

    // A typed target is never changed.
    files().txtOut->setText(Q(dir / "mine"));
    password().chkAge->setChecked(true);
    EXPECT_EQ(files().txtOut->text(), Q(dir / "mine"));
    password().cmdBack->click();
    EXPECT_EQ(files().txtOut->text(), Q(dir / "mine"));
}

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
    EXPECT_TRUE(files().isVisible());
}

TEST_F(DesktopWizardTest, FilesDroppedOnThePagesFillTheSource) {
    WriteFile(dir / "a.pdf.txt", "0111100\r\n");
    WriteFile(dir / "b.bin", "data");
    wizard.Start();
    Drop(start().Label3, dir / "a.pdf.txt"); // anywhere on the page: the label passes it on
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
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text against its background in a rendered area: the background is
// the most frequent colour, the text the colour that stands out most from it.
double TextContrast(const QImage& image, QRect area) {
    std::map<QRgb, int> counts;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    double best = 1;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, Contrast(QColor(colour), QColor(background)));
    }
    return best;
}

// Sets a desktop-wide look for one test and puts the former one back afterwards.
class ScopedLook {
public:
    ScopedLook(const QString& style, const QPalette& palette)
        : style_(QApplication::style()->name()), palette_(QApplication::palette()) {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(palette);
    }
    ~ScopedLook() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }

private:
    QString style_;
    QPalette palette_;
};

} // namespace

TEST_F(DesktopWizardTest, EveryTextReadsOnADarkTheme) {
    const ScopedLook dark(QStringLiteral("Fusion"), DarkPalette());
    wizard::Wizard themed;
    themed.OnEnd = [] {};
    themed.State.EncryptMode = true; // the password page then shows the format choice too
    QWidget* pages[] = {&themed.StartPage(), &themed.FilePage(), &themed.PasswordPage(),
                        &themed.ProcessingPage()};
    themed.ProcessingPage().frame->show();
    themed.ProcessingPage().Command1->setEnabled(true);
    for (QWidget* page : pages) {
        page->show();
        const QImage image = page->grab().toImage();
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            const bool hasText =
                qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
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
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred the first time (to the pixel, halves rounded either way).
    EXPECT_LE((start().frameGeometry().center() - screen.center()).manhattanLength(), 4);
    start().move(40, 30); // moved by the user
    start().cmdNext->click();
    EXPECT_EQ(files().pos(), QPoint(40, 30));
    files().move(70, 90);
    files().cmdBack->click();
    EXPECT_EQ(start().pos(), QPoint(70, 90));
}

TEST_F(DesktopWizardTest, NextIsDrawnAsTheDefaultButtonOnTheFirstThreePages) {
    wizard::WizardPage* pages[] = {&start(), &files(), &password(), &proc()};
    for (wizard::WizardPage* page : pages) {
        page->show();
        const bool expected = page != &proc();
        EXPECT_EQ(page->cmdNext->isDefault(), expected) << page->objectName().toStdString();
        // Its frame is black where the others' is their own colour.
        const QImage next = page->cmdNext->grab().toImage();
        const QImage exit = page->cmdExit->grab().toImage();
        EXPECT_EQ(next.pixelColor(0, next.height() / 2) == QColor(Qt::black), expected);
        EXPECT_NE(exit.pixelColor(0, exit.height() / 2), QColor(Qt::black));
        page->hide();
    }
}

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
            const QKeySequence key = QKeySequence::mnemonic(control->property("text").toString());
            EXPECT_EQ(key, QKeySequence(QStringLiteral("Alt+") + letter))
                << control->objectName().toStdString();
            EXPECT_TRUE(used.insert(letter).second) << "twice on a page: " << letter.toStdString();
        }
    }
    // The labels lead to their boxes.
    EXPECT_EQ(files().Label2->buddy(), files().txtIn);
    EXPECT_EQ(files().Label3->buddy(), files().txtOut);
    EXPECT_EQ(password().Label3->buddy(), password().txtPass);
}

namespace {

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
        {start().cmdNext, "Далее >"},
        {proc().cmdNext, "Начало"},
        {proc().shpB, "Ход выполнения"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* accessible = Accessible(c.control);
        ASSERT_NE(accessible, nullptr) << c.name;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.name));
    }

    QAccessibleInterface* bar = Accessible(proc().shpB);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = bar->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(value->currentValue().toInt(), 0);

    // A run: the bar's value goes to 100 and the status line is announced as it changes.
    std::vector<std::pair<QObject*, QAccessible::Event>> recordedEvents;
    wizard::SetAnnouncementListener([&](QAccessibleEvent& event) {
        recordedEvents.emplace_back(event.object(), event.type());
    });
    WriteFile(dir / "plain", SampleBytes(3000));
    wizard.State.EncryptMode = true;
    wizard.State.Password = "password";
    wizard.State.SourceFile = Q(dir / "plain");
    wizard.State.TargetFile = Q(dir / "enc.txt");
    proc().show();
    proc().Go();
    wizard::SetAnnouncementListener(nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 100);
    int valueChanges = 0;
    int statusChanges = 0;
    for (const auto& [object, type] : recordedEvents) {
        valueChanges += object == proc().shpB && type == QAccessible::ValueChanged;
        statusChanges += object == proc().lblStatus && type == QAccessible::NameChanged;
    }
    EXPECT_GE(valueChanges, 1);
    EXPECT_GE(statusChanges, 2); // the run starts, the run ends
}

TEST_F(DesktopWizardTest, TextsFitTheirPlacesUnderALargeDesktopFont) {
    // The pages keep their own font, laid out for their fixed size: a larger desktop font
    // (here 12 points) leaves them as they are, and every text keeps fitting.
    const QFont saved = QApplication::font();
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
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
            EXPECT_LE(needed, label->height()) << label->objectName().toStdString();
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width())
                    << label->objectName().toStdString();
            }
        }
        for (auto* button : page->findChildren<QAbstractButton*>()) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text().remove('&')),
                      button->width())
                << button->objectName().toStdString();
            EXPECT_EQ(button->font().pointSize(), 8) << button->objectName().toStdString();
        }
    }
    QApplication::setFont(saved);
}

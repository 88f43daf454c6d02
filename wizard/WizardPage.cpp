#include "WizardPage.h"

#include "FocusMark.h"
#include "Shape.h"
#include "Twips.h"
#include "Wizard.h"

#include "PathEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>

namespace wizard {

namespace {

// "MS Sans Serif" is a Windows font; elsewhere the nearest sans with similar widths
// stands in, so the texts fit their places as they were laid out.
const QString& PageFontFamily() {
    static const QString family = [] {
        const QString name = QStringLiteral("MS Sans Serif");
        QFont::insertSubstitutions(
            name, {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return name;
    }();
    return family;
}

const char* const DecorativeProperty = "decorativeOnly";

// Screen readers see a page as a dialog named by its title, without the shapes drawn
// only for their looks.
class PageAccessible final : public QAccessibleWidget {
public:
    explicit PageAccessible(WizardPage* page) : QAccessibleWidget(page, QAccessible::Dialog) {}

    QString text(QAccessible::Text kind) const override {
        const auto* page = static_cast<const WizardPage*>(widget());
        if (kind == QAccessible::Name && page->Label1 != nullptr) {
            return page->Label1->text();
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && !WizardPage::IsDecorative(child)) {
                children.push_back(child);
            }
        }
        return children;
    }
};

QAccessibleInterface* PageFactory(const QString&, QObject* object) {
    if (auto* page = dynamic_cast<WizardPage*>(object)) {
        return new PageAccessible(page);
    }
    return nullptr;
}

// A fixed light palette for everything the page draws on its white: boxes, check
// boxes and option buttons stay white with black text under a dark desktop theme.
void SetLightPalette(QWidget* page) {
    QPalette palette = page->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xf0, 0xf0, 0xf0));
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
        palette.setColor(group, QPalette::Highlight, QColor(0x30, 0x60, 0xc0));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, Qt::white);
        palette.setColor(group, QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
        palette.setColor(group, QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
        palette.setColor(group, QPalette::Dark, QColor(0x80, 0x80, 0x80));
        palette.setColor(group, QPalette::Shadow, QColor(0x40, 0x40, 0x40));
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    page->setPalette(palette);
}

} // namespace

void WizardPage::MarkDecorative(QWidget* widget) {
    widget->setProperty(DecorativeProperty, true);
}

bool WizardPage::IsDecorative(const QWidget* widget) {
    return widget->property(DecorativeProperty).toBool();
}

QFont WizardPage::TitleFont() {
    QFont font(PageFontFamily(), 18, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont WizardPage::DefaultFont() {
    QFont font(PageFontFamily(), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void WizardPage::SetColor(QPushButton* button, QColor color) {
    // A flat, coloured button with a raised border, as graphical-style buttons look.
    // The caption is black like the background is pastel, whatever the desktop's theme;
    // the default button has a black frame. Focus is shown by the page's focus mark.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: #000000; border: 2px outset %1;"
                       " padding: 0; }"
                       "QPushButton:pressed { border-style: inset; }"
                       "QPushButton:default { border: 2px solid #000000; }"
                       "QPushButton:disabled { color: #808080; }")
            .arg(color.name()));
}

void WizardPage::SetBackground(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Button, color);
    // Text drawn straight on that background: labels, options, the frame's title.
    const QColor text = color.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void WizardPage::ApplyPageLook(QWidget* window) {
    window->setFont(DefaultFont());
    SetBackground(window, Qt::white);
    SetLightPalette(window);
    new FocusMark(window); // owned by the window
}

void WizardPage::MarkAsWarning(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xa0, 0x00, 0x00));
    label->setPalette(palette);
}

void WizardPage::NameAfter(QWidget* box, QLabel* label) {
    label->setBuddy(box);
    QString name = label->text().remove(QLatin1Char('&')).trimmed();
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    box->setAccessibleName(name);
}

QLabel* WizardPage::AddLabel(const QString& name, const QString& text, int left, int top, int width,
                             int height) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(label, left, top, width, height);
    return label;
}

WizardPage::WizardPage(Wizard& wizard, const QString& name, bool nextIsDefault)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      wizard_(wizard), nextIsDefault_(nextIsDefault) {
    static const bool accessible = [] {
        QAccessible::installFactory(PageFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(name);
    setWindowTitle(QStringLiteral("Durkwell Velmora"));
    setFont(DefaultFont());
    setFixedSize(Px(7140), Px(5625));
    SetBackground(this, Qt::white);
    SetLightPalette(this);

    auto* band =
        new Shape(this, QStringLiteral("Shape1"), Shape::Kind::Rectangle, HeaderBlue, HeaderBlue);
    Place(band, 0, 0, 7215, 615);
    MarkDecorative(band);
    Label1 = AddLabel(QStringLiteral("Label1"), {}, 120, 120, 6855, 375);
    Label1->setFont(TitleFont());
    Label1->setWordWrap(false);
    auto* line = new Shape(this, QStringLiteral("Line1"), Shape::Kind::HorizontalLine, {},
                           QColor(Qt::black));
    Place(line, 120, 5040, 7080 - 120, 15);
    MarkDecorative(line);

    const auto button = [this](const QString& objectName, const QString& text, QColor color,
                               int left, int width) {
        auto* created = new QPushButton(text, this);
        created->setObjectName(objectName);
        created->setAutoDefault(false);
        // Spoken without the arrows drawn beside the words.
        created->setAccessibleName(QString(text)
                                       .remove(QLatin1Char('&'))
                                       .remove(QLatin1Char('<'))
                                       .remove(QLatin1Char('>'))
                                       .trimmed());
        SetColor(created, color);
        Place(created, left, 5160, width, 375);
        return created;
    };
    cmdHelp = button(QStringLiteral("cmdHelp"), QStringLiteral("&Помощь"), Peach, 120, 1095);
    cmdBack = button(QStringLiteral("cmdBack"), QStringLiteral("< &Назад"), LightGreen, 2640, 1215);
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("&Далее >"), LightGreen, 3840, 1335);
    cmdExit = button(QStringLiteral("cmdExit"), QStringLiteral("&Отмена"), LightGreen, 5880, 1215);
    // Drawn as the default button where Enter presses it.
    cmdNext->setDefault(nextIsDefault_);
    new FocusMark(this); // owned by the page
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { FocusMoved(now); });

    connect(cmdHelp, &QPushButton::clicked, this, [this] { wizard_.Help(HelpSection()); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });
}

WizardPage::~WizardPage() {
    disconnect(focusWatch_);
}

void WizardPage::FocusMoved(QWidget* now) {
    if (now == nullptr || now->window() != this) {
        return; // another window, a message box for instance: this page keeps its frame
    }
    // Enter presses the focused button, else Next (where it is the page's default): the
    // black frame shows which, as Qt's dialogs do with auto-default buttons.
    auto* focusedButton = qobject_cast<QPushButton*>(now);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->window() != this) {
            continue; // a message box's or a dialog's own
        }
        button->setDefault(focusedButton != nullptr ? button == focusedButton
                                                    : button == cmdNext && nextIsDefault_);
    }
}

void WizardPage::closeEvent(QCloseEvent* event) {
    // Closing any page, by its Cancel/Exit button or the close box, ends the program.
    event->accept();
    wizard_.EndProgram();
}

void WizardPage::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::HelpContents)) {
        wizard_.Help(HelpSection());
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        // Esc in particular presses nothing.
        QWidget::keyPressEvent(event);
        return;
    }
    // Enter presses the focused button, else the page's default button.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused && focused->isEnabled()) {
        focused->click();
    } else if (nextIsDefault_ && cmdNext->isEnabled()) {
        cmdNext->click();
    }
}

void WizardPage::setVisible(bool visible) {
    // Every page opens where the previous one was, moved by the user or not; only the
    // first page of the program is centred on the screen.
    if (visible && !isVisible()) {
        if (wizard_.PagePosition) {
            move(*wizard_.PagePosition);
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area(QPoint(0, 0), size());
            area.moveCenter(screen->availableGeometry().center());
            move(area.topLeft());
        }
    }
    QWidget::setVisible(visible);
    if (visible) {
        wizard_.PagePosition = pos();
        if (QWidget* first = FocusOnOpen()) {
            first->setFocus();
        }
    }
}

void WizardPage::moveEvent(QMoveEvent* event) {
    if (isVisible()) {
        wizard_.PagePosition = pos();
    }
    QWidget::moveEvent(event);
}

void WizardPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void WizardPage::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void WizardPage::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.size() == 1) {
        event->acceptProposedAction();
        FileDropped(files.constFirst());
    } else if (files.size() > 1) {
        event->acceptProposedAction();
        FilesDropped(files);
    }
}

} // namespace wizard

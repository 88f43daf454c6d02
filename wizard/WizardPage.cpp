#include "WizardPage.h"

#include "Shape.h"
#include "Twips.h"
#include "Wizard.h"

#include "PathEdit.h"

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

} // namespace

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
    // the default button has a black frame.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: #000000; border: 2px outset %1;"
                       " padding: 0; }"
                       "QPushButton:pressed { border-style: inset; }"
                       "QPushButton:focus { border-color: %2; }"
                       "QPushButton:default { border: 2px solid #000000; }"
                       "QPushButton:disabled { color: #808080; }")
            .arg(color.name(), color.darker(150).name()));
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
    setObjectName(name);
    setWindowTitle(QStringLiteral("Durkwell Velmora"));
    setFont(DefaultFont());
    setFixedSize(Px(7140), Px(5625));
    SetBackground(this, Qt::white);

    auto* band =
        new Shape(this, QStringLiteral("Shape1"), Shape::Kind::Rectangle, HeaderBlue, HeaderBlue);
    Place(band, 0, 0, 7215, 615);
    Label1 = AddLabel(QStringLiteral("Label1"), {}, 120, 120, 6855, 375);
    Label1->setFont(TitleFont());
    Label1->setWordWrap(false);
    auto* line = new Shape(this, QStringLiteral("Line1"), Shape::Kind::HorizontalLine, {},
                           QColor(Qt::black));
    Place(line, 120, 5040, 7080 - 120, 15);

    const auto button = [this](const QString& objectName, const QString& text, QColor color,
                               int left, int width) {
        auto* created = new QPushButton(text, this);
        created->setObjectName(objectName);
        created->setAutoDefault(false);
        created->setAccessibleName(QString(text).remove(QLatin1Char('&')));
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

    connect(cmdHelp, &QPushButton::clicked, this, [this] { wizard_.Help(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });
}

void WizardPage::closeEvent(QCloseEvent* event) {
    // Closing any page, by its Cancel/Exit button or the close box, ends the program.
    event->accept();
    wizard_.EndProgram();
}

void WizardPage::keyPressEvent(QKeyEvent* event) {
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
    const QString file = DroppedFile(event->mimeData());
    if (!file.isEmpty()) {
        event->acceptProposedAction();
        FileDropped(file);
    }
}

} // namespace wizard

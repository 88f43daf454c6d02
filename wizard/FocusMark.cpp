/*
 * Draws the focus ring by listening to every focus change in the application and keeping only
 * those inside its own window. The ring is a child of that window. It is laid over the control's
 * rectangle grown by Outset on every side, and masked to the outer band so the control under it
 * stays visible. An event filter on the surrounded control moves the ring with it and hides it
 * when the control hides.
 */
#include "FocusMark.h"

#include "WizardPage.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace wizard {

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    WizardPage::MarkDecorative(this);
    hide();
    // Ends with the mark, which the window's destructor deletes after moving the focus.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { FocusMoved(old, now); });
}

void FocusMark::FocusMoved(QWidget* old, QWidget* now) {
    if (now == nullptr) {
        // Nothing has the focus (the focused button was disabled for a run, say).
        if (old != nullptr && old->window() == window()) {
            Surround(nullptr);
        }
        return;
    }
    if (now->window() != window()) {
        return; // another window, a message box for instance: this one keeps its mark
    }
    Surround(now == window() ? nullptr : now);
}

void FocusMark::Surround(QWidget* control) {
    // The filter is taken off the old control first, so only one control is watched at a time.
    if (control_ != nullptr) {
        control_->removeEventFilter(this);
    }
    control_ = control;
    if (control == nullptr) {
        hide();
        return;
    }
    control->installEventFilter(this);
    // The control may sit deep in a layout, so its origin is mapped into the mark's parent (the
    // window) coordinates.
    const QRect area(control->mapTo(parentWidget(), QPoint(0, 0)), control->size());
    setGeometry(area.adjusted(-Outset, -Outset, Outset, Outset));
    // Worked case: a 100×30 control gives a 108×38 mark, and the mask keeps only the 4-pixel band
    // at its edge.
    setMask(Ring(0, Outset));
    raise();
    show();
    update();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show)) {
        Surround(control_);
    } else if (watched == control_ && event->type() == QEvent::Hide) {
        hide();
    }
    // The events are only watched and still go on to the control.
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole 4-pixel band is painted white, then insets 1 to 3 are painted in the mark's
    // colour. That leaves white at inset 0 and at inset 3, next to the control.
    painter.setClipRegion(Ring(0, Outset));
    painter.fillRect(rect(), Qt::white);
    painter.setClipRegion(Ring(1, Outset - 1));
    painter.fillRect(rect(), FocusMarkColor);
}

QRegion FocusMark::Ring(int from, int to) const {
    return QRegion(rect().adjusted(from, from, -from, -from)) -
           QRegion(rect().adjusted(to, to, -to, -to));
}

} // namespace wizard

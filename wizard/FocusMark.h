// The ring drawn around the control that has the focus, in the pages and in the
// wizard's own dialogs: white, the mark's colour, white, so that it stands out whatever
// the control's own border or the neighbouring colours (Qt's own marks are thin and faint
// on white).
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace wizard {

// The colour of the ring: at least 3:1 against the white that surrounds it on both sides.
inline const QColor FocusMarkColor(0, 0, 160);

class FocusMark final : public QWidget {
public:
    static constexpr int Outset = 4; // 1 white, 2 the mark, 1 white gap to the control

    // Follows the focus inside window, whose child it becomes; hidden while nothing in
    // the window has the focus, or the window itself has it.
    explicit FocusMark(QWidget* window);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusMoved(QWidget* old, QWidget* now);
    void Surround(QWidget* control);
    // The band from inset `from` to inset `to` (exclusive) inside the widget's edge.
    QRegion Ring(int from, int to) const;

    QPointer<QWidget> control_; // the control surrounded, followed as a dialog's layout moves it
};

} // namespace wizard

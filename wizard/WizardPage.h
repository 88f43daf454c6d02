// What every page of the wizard has in common: a fixed white window with the header
// band, the title, the separator and the four buttons at the bottom.
#pragma once

#include <QPushButton>
#include <QWidget>

class QLabel;

namespace wizard {

class Shape;
class Wizard;

class WizardPage : public QWidget {
public:
    // nextIsDefault: Enter presses cmdNext (pages 1 to 3).
    WizardPage(Wizard& wizard, const QString& name, bool nextIsDefault);

    QLabel* Label1;
    QPushButton* cmdHelp;
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdExit;

    static QFont TitleFont();
    static QFont DefaultFont();
    void setVisible(bool visible) override;

    static void SetColor(QPushButton* button, QColor color);
    static void SetBackground(QWidget* widget, QColor color);
    QLabel* AddLabel(const QString& name, const QString& text, int left, int top, int width,
                     int height);

protected:
    // The control that has the focus whenever the page opens; none by default.
    virtual QWidget* FocusOnOpen() { return nullptr; }
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    Wizard& wizard_;

private:
    bool nextIsDefault_;
    bool shownBefore_ = false;
};

// Colours of the pages.
inline const QColor Peach(255, 224, 192);
inline const QColor LightGreen(192, 255, 192);
inline const QColor HeaderBlue(192, 192, 255);

} // namespace wizard

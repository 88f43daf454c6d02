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
    ~WizardPage() override;
    WizardPage(const WizardPage&) = delete;
    WizardPage& operator=(const WizardPage&) = delete;

    QLabel* Label1;
    QPushButton* cmdHelp;
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdExit;

    static QFont TitleFont();
    static QFont DefaultFont();
    void setVisible(bool visible) override;

    static void SetColor(QPushButton* button, QColor color);
    // Fixes the background and, with it, the text colour, so the text reads the same on
    // a dark desktop theme as on a light one.
    static void SetBackground(QWidget* widget, QColor color);
    // The pages' look for a window of their own (a dialog): their font, white background
    // and fixed light palette, whatever the desktop's theme, and their ring around the
    // control that has the focus.
    static void ApplyPageLook(QWidget* window);
    // Text on white that tells of a problem: dark red, legible on the fixed light palette.
    static void MarkAsWarning(QLabel* label);
    // Names a box for screen readers after the label that introduces it, which also
    // takes the label's Alt+letter to the box.
    static void NameAfter(QWidget* box, QLabel* label);
    // Keeps widget, a direct child of a page drawn only for its looks (the header band,
    // the separator, the progress bar's fill), out of what screen readers are shown.
    static void MarkDecorative(QWidget* widget);
    static bool IsDecorative(const QWidget* widget);
    QLabel* AddLabel(const QString& name, const QString& text, int left, int top, int width,
                     int height);

protected:
    // The control that has the focus whenever the page opens; none by default.
    virtual QWidget* FocusOnOpen() { return nullptr; }
    // The id of the help page's section about this page, where Help and F1 open it.
    virtual QString HelpSection() const = 0;
    // A local file dropped anywhere on the page, for pages that called setAcceptDrops.
    virtual void FileDropped(const QString&) {}
    // Several local files dropped at once; by default the first goes to FileDropped.
    virtual void FilesDropped(const QStringList& paths) { FileDropped(paths.constFirst()); }
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    Wizard& wizard_;

private:
    // Focus moved to now (in this page or elsewhere): the button Enter presses is drawn
    // as the default one.
    void FocusMoved(QWidget* now);

    bool nextIsDefault_;
    // Ended before the page goes: QWidget's own destructor still moves the focus.
    QMetaObject::Connection focusWatch_;
};

// Colours of the pages.
inline const QColor Peach(255, 224, 192);
inline const QColor LightGreen(192, 255, 192);
inline const QColor HeaderBlue(192, 192, 255);

} // namespace wizard

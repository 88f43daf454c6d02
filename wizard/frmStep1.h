// Page 2: the file to process and the file that receives the result.
#pragma once

#include "WizardPage.h"

namespace wizard {

class PathEdit;

class frmStep1 : public WizardPage {
public:
    explicit frmStep1(Wizard& wizard);

    // Makes path the source and, unless a target was typed, proposes one for it.
    void SetSource(const QString& path);
    // Called when the chosen format changes: a proposed target takes the new format's
    // name; if a file of that name exists, the usual question decides, and on No the
    // target stays as it was. Returns whether the target is fit for the run.
    bool FollowFormat();
    // Before a run: asks about anything at the target unless that was done since the
    // last run (which may have made it). True when the run may go ahead.
    bool ConfirmTarget();

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    PathEdit* txtIn;
    QPushButton* cmdViewIn;
    PathEdit* txtOut;
    QPushButton* cmdViewOut;

protected:
    QWidget* FocusOnOpen() override;
    void FileDropped(const QString& path) override;
    void showEvent(QShowEvent* event) override;

private:
    void cmdNext_Click();
    // Fills the target box with the proposal for the source, unless the user typed it.
    void ProposeTarget();
    // Asks before an existing target is replaced; true when it may be written, with the
    // leave to replace noted in the wizard state.
    bool MayReplace(const QString& target);
    // The folder a browse button's dialog opens in: that of the path in box, else of the
    // path in other; "" when neither names an existing folder.
    static QString BrowseFolder(const QString& box, const QString& other);
    // A path as typed becomes the path used: "~" at its start is the home folder.
    void TakeTypedPaths();

    QString proposedTarget_; // what ProposeTarget last put into the target box
};

} // namespace wizard

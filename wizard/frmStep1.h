// Page 2: the file to process and the file that receives the result.
#pragma once

#include "WizardPage.h"

#include "cipher/jobs/Job.h"
#include "cipher/jobs/Preflight.h"

class QCheckBox;
class QListWidget;

namespace wizard {

class PathEdit;

class frmStep1 : public WizardPage {
public:
    explicit frmStep1(Wizard& wizard);

    // Makes path the source and, unless a target was typed, proposes one for it. A
    // folder is packed into one age file.
    void SetSource(const QString& path);
    // Several files become the sources, each with its own result in one folder, which is
    // proposed; one path is taken as SetSource takes it.
    void SetSources(const QStringList& paths);
    // Whether the page holds several sources, or a folder to pack.
    bool SeveralSources() const { return !sources_.isEmpty(); }
    bool FolderSource() const { return folder_; }
    // Called when the chosen format changes: a proposed target takes the new format's
    // name; if a file of that name exists, the question (naming it) decides, and on No
    // the target stays as it was. Returns whether the target is fit for the run; false:
    // the caller keeps the format as it was.
    bool FollowFormat();
    // Before a run: asks about anything at the target unless that was done since the
    // last run (which may have made it); an unpacking whose folder is there by now goes
    // to a new one. True when the run may go ahead.
    bool ConfirmTarget();
    // What the Next button does: checks the sources and results as the page shows them
    // (telling what will not do, asking about results that are there) and, when the job
    // may run, shows the password page in place of this one. Whether it did.
    bool Next();

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    PathEdit* txtIn;
    QPushButton* cmdViewIn;
    PathEdit* txtOut;
    QPushButton* cmdViewOut;
    // A folder as the source.
    QPushButton* cmdFolderIn;
    // Several sources: their list, under its label.
    QLabel* lblFiles;
    QListWidget* lstIn;
    // A folder as the source: why it is written in the age format.
    QLabel* lblFolderWhy;
    // Decrypting a packed folder: unpack it into a folder instead of writing the archive.
    QCheckBox* chkUnpack;

protected:
    QWidget* FocusOnOpen() override;
    QString HelpSection() const override { return QStringLiteral("step-files"); }
    void FileDropped(const QString& path) override;
    void FilesDropped(const QStringList& paths) override;
    void showEvent(QShowEvent* event) override;

private:
    // Fills the target box with the proposal for the source, unless the user typed it.
    void ProposeTarget();
    // Checks job (its sources and results; the keys are the password page's) with the
    // engine's preflight, tells what will not do, and asks about results that are there
    // already (naming the file when namedQuestion, else as for the one file of the page).
    // True when it may run: it becomes the wizard's job, with the answers.
    bool TakeJob(CryptMod::Job job, bool namedQuestion);
    // The folder a browse button's dialog opens in: that of the path in box, else of the
    // path in other; "" when neither names an existing folder.
    static QString BrowseFolder(const QString& box, const QString& other);
    // A path as typed becomes the path used: "~" at its start is the home folder.
    void TakeTypedPaths();

    // Several sources: the checks of the Next button.
    bool NextWithSeveral();
    // Shows the password page, which this one leaves for.
    void ToPasswordPage();
    // Several sources: the question about each result that is there already (answered
    // once for all of them if the user likes), the answers into job.
    static void AskAboutResults(const CryptMod::Plan& plan, CryptMod::Job& job);
    // Shows the controls of the kind of source the page holds: one file, several, a
    // folder, a packed folder to decrypt.
    void ShowSourceKind();
    // A source typed by hand is one file again.
    void SourceTyped();

    QString proposedTarget_; // what ProposeTarget last put into the target box
    QStringList sources_;    // several sources; empty for one
    bool folder_ = false;    // the one source is a folder
};

} // namespace wizard

// The wizard: its shared state, its four pages (made on first use and kept until the
// program ends, so what was typed survives going back), and the ways out.
#pragma once

#include "FileAction.h"
#include "WizardState.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wizard {

class frmStart;
class frmStep1;
class frmStep2;
class frmProc;

class Wizard {
public:
    Wizard();
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // Loads the start page, which runs the program's start-up, and shows it.
    void Start();
    // Takes a file to work on, given on the command line or dropped on the start page:
    // the operation is chosen from what the file holds (encrypted files are decrypted,
    // anything else encrypted), the file becomes the source and a target is proposed.
    void OpenFile(const QString& path);
    // The same for several files (or one folder): they are decrypted when every one of
    // them is an encrypted file, else encrypted; a folder is packed and encrypted.
    void OpenFiles(const QStringList& paths);
    // Starts with files named by a file manager's action: the operation is the action's,
    // and the file page takes the files and proposes their targets as it does for a drop,
    // then checks them as its Next button does. When they pass, the password page shows
    // first (the file page one «Назад» away, the start page two); else the file page,
    // having told once what will not do, or why a file does not fit the action.
    void StartAction(FileAction action, const QStringList& paths);

    // Each page, loaded on first use.
    frmStart& StartPage();
    frmStep1& FilePage();
    frmStep2& PasswordPage();
    frmProc& ProcessingPage();
    bool ProcessingPageLoaded() const { return proc_ != nullptr; }

    // The Help button and F1 of every page: the help page, at section when one is given.
    void Help(const QString& section = QString());
    // Closing any page ends the program.
    void EndProgram();

    WizardState State;
    // What ending the program does; the application quits unless tests say otherwise.
    std::function<void()> OnEnd;
    // Where the program's own files (the help folder) are.
    QString ProgramFolder;
    // Where the page on screen is, so the next opens in its place; none before the first.
    std::optional<QPoint> PagePosition;

private:
    std::unique_ptr<frmStart> start_;
    std::unique_ptr<frmStep1> step1_;
    std::unique_ptr<frmStep2> step2_;
    std::unique_ptr<frmProc> proc_;
    // Wipes the password and a key file's passphrase from the state and the password page.
    void ForgetPassword();

    bool ending_ = false;
};

} // namespace wizard

#include "Wizard.h"

#include "PasswordText.h"
#include "PathEdit.h"
#include "RememberedSettings.h"
#include "cipher/jobs/SourceLook.h"
#include "frmProc.h"
#include "frmStart.h"
#include "frmStep1.h"
#include "frmStep2.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "util/NativePath.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <QCoreApplication>

#include <algorithm>

namespace wizard {

Wizard::Wizard()
    : OnEnd([] { QCoreApplication::quit(); }),
      ProgramFolder(QCoreApplication::applicationDirPath()) {
    // The format of the user's last encryption; on first use, digit lines.
    State.Job.format = RememberedFormat();
}

Wizard::~Wizard() {
    ForgetPassword();
}

void Wizard::ForgetPassword() {
    // The box first: the state may share its buffer, which the last holder wipes.
    QString held = step2_ ? step2_->txtPass->text() : QString();
    if (step2_) {
        WipeLineEdit(*step2_->txtPass);
    }
    Wipe(State.Password);
    Wipe(held);
    if (step2_) {
        step2_->ForgetKeyPassphrase();
    }
    State.KeyPassphrase = CryptMod::SecretText();
}

void Wizard::Start() {
    StartPage().show();
}

void Wizard::OpenFile(const QString& path) {
    OpenFiles({path});
}

void Wizard::OpenFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    // Only a regular file is read: reading a named pipe or a device could wait forever.
    const auto encryptedFile = [](const QString& path) {
        return CryptMod::LooksEncrypted(util::ToNativePath(path));
    };
    const bool encrypted = std::all_of(paths.begin(), paths.end(), encryptedFile);
    frmStart& start = StartPage();
    start.op[encrypted ? 1 : 0]->setChecked(true);
    if (start.isVisible()) {
        start.op[encrypted ? 1 : 0]->setFocus();
    }
    // The operation is known before the file page proposes its targets.
    State.SetEncryptMode(!encrypted);
    FilePage().SetSources(paths);
}

void Wizard::StartAction(FileAction action, const QStringList& paths) {
    const bool encrypt = action == FileAction::Encrypt;
    // The start page, loading, runs the program's start-up; it shows the action's choice.
    StartPage().op[encrypt ? 0 : 1]->setChecked(true);
    State.SetEncryptMode(encrypt);
    frmStep1& files = FilePage();
    files.SetSources(paths);
    if (files.txtIn->text().isEmpty()) {
        // The page told why it did not take them (a folder among other files).
        files.show();
        return;
    }
    if (action == FileAction::Unpack) {
        files.chkUnpack->setChecked(true);
    }
    if (const std::string mismatch = ActionMismatch(action, paths); !mismatch.empty()) {
        platform::MsgBox(mismatch, platform::MsgKind::OkExclamation);
        files.show();
        return;
    }
    if (!files.Next()) {
        files.show();
    }
}

frmStart& Wizard::StartPage() {
    if (!start_) {
        start_ = std::make_unique<frmStart>(*this);
    }
    return *start_;
}

frmStep1& Wizard::FilePage() {
    if (!step1_) {
        step1_ = std::make_unique<frmStep1>(*this);
    }
    return *step1_;
}

frmStep2& Wizard::PasswordPage() {
    if (!step2_) {
        step2_ = std::make_unique<frmStep2>(*this);
    }
    return *step2_;
}

frmProc& Wizard::ProcessingPage() {
    if (!proc_) {
        proc_ = std::make_unique<frmProc>(*this);
    }
    return *proc_;
}

void Wizard::Help(const QString& section) {
    Module::ShowHelp(ProgramFolder, section);
}

void Wizard::EndProgram() {
    if (ending_) {
        return;
    }
    ending_ = true;
    ForgetPassword();
    for (QWidget* page :
         {static_cast<QWidget*>(start_.get()), static_cast<QWidget*>(step1_.get()),
          static_cast<QWidget*>(step2_.get()), static_cast<QWidget*>(proc_.get())}) {
        if (page != nullptr) {
            page->hide();
        }
    }
    OnEnd();
}

} // namespace wizard

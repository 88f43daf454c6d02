// Renders the four pages of the wizard into PNG files for the README:
//   render_pages OUTPUT_FOLDER
// The processing page is shown after a real decryption of a small sample file.

#include "cipher/FileCipher.h"
#include "platform/Translation.h"
#include "wizard/PathEdit.h"
#include "wizard/Wizard.h"
#include "wizard/frmProc.h"
#include "wizard/frmStart.h"
#include "wizard/frmStep1.h"
#include "wizard/frmStep2.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool Save(QWidget& page, const QString& file) {
    page.show();
    QCoreApplication::processEvents();
    if (!page.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    page.hide();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_pages OUTPUT_FOLDER\n");
        return 2;
    }
    platform::InstallRussianTranslation(application);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;

    wizard::Wizard wizard;
    wizard.OnEnd = [] {};
    bool ok = Save(wizard.StartPage(), out.filePath(QStringLiteral("page1-start.png")));

    wizard.StartPage().op[1]->setChecked(true);
    wizard.StartPage().cmdNext->click();
    wizard::frmStep1& files = wizard.FilePage();
    files.txtIn->setText(QStringLiteral("/home/anna/Документы/отчет.pdf.txt"));
    files.txtOut->setText(QStringLiteral("/home/anna/Документы/отчет.pdf"));
    ok = Save(files, out.filePath(QStringLiteral("page2-files.png"))) && ok;

    wizard::frmStep2& password = wizard.PasswordPage();
    password.chkShowSym->setChecked(true);
    password.txtPass->setText(QStringLiteral("Длинный пароль без повторов"));
    ok = Save(password, out.filePath(QStringLiteral("page3-password.png"))) && ok;

    // A real decryption, so that the last page shows its outcome.
    const QString plain = work.filePath(QStringLiteral("plain.txt"));
    const QString encrypted = work.filePath(QStringLiteral("encrypted.txt"));
    {
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        file.write("Velmora");
    }
    CryptMod::NullProgress quiet;
    CryptMod::EncryptFile(plain.toStdString(), encrypted.toStdString(),
                          "Длинный пароль без повторов", quiet);
    wizard.State.EncryptMode = false;
    wizard.State.SourceFile = encrypted;
    wizard.State.TargetFile = work.filePath(QStringLiteral("result.txt"));
    wizard.State.Password = QStringLiteral("Длинный пароль без повторов");
    wizard::frmProc& processing = wizard.ProcessingPage();
    processing.show();
    processing.Go();
    ok = Save(processing, out.filePath(QStringLiteral("page4-result.png"))) && ok;
    return ok ? 0 : 1;
}

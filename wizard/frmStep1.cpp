#include "frmStep1.h"

#include "PathEdit.h"
#include "Twips.h"
#include "Wizard.h"
#include "frmStart.h"
#include "frmStep2.h"
#include "platform/ComDlg.h"
#include "platform/MessageBox.h"
#include "util/FileChecks.h"

#include <QCheckBox>
#include <QLabel>

namespace wizard {
namespace {

QString AllFilesFilter() {
    return QStringLiteral("Все файлы") + QChar(u'\0') + QStringLiteral("*.*");
}

} // namespace

frmStep1::frmStep1(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmStep1"), true) {
    Label4 = AddLabel(QStringLiteral("Label4"),
                      QStringLiteral("Задайте обрабатываемый файл и файл, куда будет записан "
                                     "результат шифрования/ дешифрования. Для явного выбора файла "
                                     "нажмите \"Обзор\"."),
                      120, 720, 6855, 975);
    Label2 =
        AddLabel(QStringLiteral("Label2"),
                 QStringLiteral("Выберите файл, с которым будет проводиться выбранное действие:"),
                 120, 1440, 6855, 255);
    txtIn = new PathEdit(this, QStringLiteral("txtIn"));
    Place(txtIn, 120, 1800, 6855, 285);
    const auto browseButton = [this](const QString& name, int top) {
        auto* button = new QPushButton(QStringLiteral("Обзор..."), this);
        button->setObjectName(name);
        SetColor(button, Peach);
        Place(button, 5880, top, 1095, 375);
        return button;
    };
    cmdViewIn = browseButton(QStringLiteral("cmdViewIn"), 2160);
    Label3 = AddLabel(QStringLiteral("Label3"),
                      QStringLiteral("Укажите файл, куда будет записан результат:"), 120, 2520,
                      6015, 255);
    txtOut = new PathEdit(this, QStringLiteral("txtOut"));
    Place(txtOut, 120, 2880, 6855, 285);
    cmdViewOut = browseButton(QStringLiteral("cmdViewOut"), 3240);
    Label5 = AddLabel(QStringLiteral("Label5"),
                      QStringLiteral("Для продолжения нажмите \"Далее\"."), 120, 4680, 5175, 255);

    setTabOrder(txtIn, cmdViewIn);
    setTabOrder(cmdViewIn, txtOut);
    setTabOrder(txtOut, cmdViewOut);
    setTabOrder(cmdViewOut, cmdNext);
    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);

    connect(cmdViewIn, &QPushButton::clicked, this, [this] {
        const QString path = ComDlg::ShowOpenDialog(
            this, AllFilesFilter(), QStringLiteral("Выбор файла-источника"), QStringLiteral("*.*"));
        if (!path.isEmpty()) {
            txtIn->setText(path);
        }
    });
    connect(cmdViewOut, &QPushButton::clicked, this, [this] {
        const QString path = ComDlg::ShowSaveDialog(
            this, AllFilesFilter(), QStringLiteral("Выбор файла-приемника"), QStringLiteral("*.*"));
        if (!path.isEmpty()) {
            txtOut->setText(path);
        }
    });
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        wizard_.StartPage().show();
        hide();
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
}

void frmStep1::cmdNext_Click() {
    using platform::MsgKind;
    if (txtIn->text().isEmpty() || txtOut->text().isEmpty()) {
        platform::MsgBox("Необходимо указать файл источник и файл приемник!",
                         MsgKind::OkExclamation);
        return;
    }
    if (!Terminal::FileExists(txtIn->text())) {
        platform::MsgBox("Файл-источник не найден!", MsgKind::OkExclamation);
        return;
    }
    if (Terminal::FileExists(txtOut->text()) &&
        platform::MsgBox("Файл-приемник уже существует. Удалить его и записать новый?",
                         MsgKind::YesNoInformation) == platform::MsgAnswer::No) {
        return;
    }
    wizard_.State.SourceFile = txtIn->text();
    wizard_.State.TargetFile = txtOut->text();
    frmStep2& password = wizard_.PasswordPage();
    password.show();
    hide();
    // Changing the box runs its handler, which sets the mask to match.
    password.chkShowSym->setChecked(wizard_.State.EncryptMode);
}

QWidget* frmStep1::FocusOnOpen() {
    return txtIn;
}

} // namespace wizard

#include "frmStep2.h"

#include "PasswordText.h"
#include "Twips.h"
#include "Wizard.h"
#include "cipher/FormatDetection.h"
#include "cipher/digits/Windows1251.h"
#include "frmProc.h"
#include "frmStep1.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace wizard {
namespace {

bool IsAgeFile(const QString& path) {
    const CryptMod::DetectedFormat format = CryptMod::DetectFileFormat(util::ToNativePath(path));
    return format == CryptMod::DetectedFormat::AgeBinary ||
           format == CryptMod::DetectedFormat::AgeArmored;
}

} // namespace

frmStep2::frmStep2(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmStep2"), true) {
    Label1->setText(QStringLiteral("Введите пароль"));
    Label2 = AddLabel(QStringLiteral("Label2"),
                      QStringLiteral("Сейчас введите пароль, который будет использоваться при "
                                     "шифровании/дешифровании указанного файла. Чем длиннее "
                                     "пароль, тем выше стойкость шифра."),
                      120, 720, 6855, 495);
    Label4 = AddLabel(QStringLiteral("Label4"),
                      QStringLiteral("Внимание! Будьте внимательны при вводе пароля! Учитывается "
                                     "регистр букв, а также текущий язык!"),
                      120, 1320, 6855, 615);
    chkShowSym = new QCheckBox(QStringLiteral("Отображать &символы вместо звездочек"), this);
    chkShowSym->setObjectName(QStringLiteral("chkShowSym"));
    SetBackground(chkShowSym, Qt::white);
    Place(chkShowSym, 960, 2040, 3735, 255);
    chkShowSym->setChecked(true);
    Label3 = AddLabel(QStringLiteral("Label3"), QStringLiteral("П&ароль:"), 240, 2400, 1215, 255);
    txtPass = new QLineEdit(this);
    txtPass->setObjectName(QStringLiteral("txtPass"));
    NameAfter(txtPass, Label3);
    // The mask, when on, is "*". A style sheet of its own leaves the box to the desktop's
    // palette, so its colours are those of the page's other boxes.
    txtPass->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 42; background-color: #ffffff;"
                       " color: #000000; selection-background-color: #3060c0;"
                       " selection-color: #ffffff; }"));
    Place(txtPass, 960, 2400, 6015, 285);
    chkAge = new QCheckBox(QStringLiteral("Современный &формат age (надежная защита)"), this);
    chkAge->setObjectName(QStringLiteral("chkAge"));
    chkAge->setAccessibleName(QStringLiteral("Современный формат age (надежная защита)"));
    SetBackground(chkAge, Qt::white);
    Place(chkAge, 960, 2880, 6015, 255);
    lblAgeWhy = AddLabel(QStringLiteral("lblAgeWhy"),
                         QStringLiteral("Стойкое проверенное шифрование; файл открывает и "
                                        "программа age."),
                         1245, 3165, 5730, 435);
    chkAge->setAccessibleDescription(lblAgeWhy->text());

    setTabOrder(txtPass, chkShowSym);
    setTabOrder(chkShowSym, chkAge);
    setTabOrder(chkAge, cmdNext);
    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);

    connect(chkShowSym, &QCheckBox::toggled, this, [this] { chkShowSym_Click(); });
    connect(chkAge, &QCheckBox::toggled, this, [this](bool checked) {
        wizard_.State.AgeFormat = checked;
        // A target the wizard proposed (not one the user typed) takes the format's name.
        wizard_.FilePage().FollowFormat();
    });
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        wizard_.FilePage().show();
        hide();
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
}

void frmStep2::chkShowSym_Click() {
    txtPass->setEchoMode(chkShowSym->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void frmStep2::cmdNext_Click() {
    using platform::MsgKind;
    // The password of an earlier run is not left behind in freed memory.
    Wipe(wizard_.State.Password);
    wizard_.State.Password = txtPass->text();
    // The digit-line cipher takes each character's Windows-1251 code; a character without
    // one would make different passwords encrypt alike, so it is refused here. The age
    // format takes the password's UTF-8 bytes, so any character will do there: for a file
    // written in it, and for a file to decrypt that turns out to be one.
    const bool anyCharacter =
        wizard_.State.EncryptMode ? wizard_.State.AgeFormat : IsAgeFile(wizard_.State.SourceFile);
    const CryptMod::CodePageText codes =
        CryptMod::ToWindows1251(Utf8Of(wizard_.State.Password).view());
    if (!anyCharacter && !codes.ok()) {
        platform::MsgBox("Пароль содержит символ, которого нет в кодировке Windows-1251 (позиция " +
                             std::to_string(*codes.badIndex + 1) +
                             "). Используйте русские или латинские буквы, цифры и обычные знаки.",
                         MsgKind::OkExclamation);
        return;
    }
    if (CharacterCount(wizard_.State.Password) <= 3 &&
        platform::MsgBox("Вы уверены, что хотите продолжить работу с таким коротким паролем?",
                         MsgKind::YesNoInformation) == platform::MsgAnswer::No) {
        return;
    }
    // Back here after a run, the target may now be there: asked about as the first time.
    if (!wizard_.FilePage().ConfirmTarget()) {
        return;
    }
    frmProc& processing = wizard_.ProcessingPage();
    hide();
    processing.show();
    processing.Go();
}

void frmStep2::showEvent(QShowEvent* event) {
    // The format is chosen when writing; a file to decrypt tells its own.
    chkAge->setVisible(wizard_.State.EncryptMode);
    lblAgeWhy->setVisible(wizard_.State.EncryptMode);
    WizardPage::showEvent(event);
}

QWidget* frmStep2::FocusOnOpen() {
    return txtPass;
}

} // namespace wizard

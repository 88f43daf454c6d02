#include "frmStep2.h"

#include "KeyFileChooser.h"
#include "KeyFiles.h"
#include "NewKeyDialog.h"
#include "PassphraseDialog.h"
#include "PasswordText.h"
#include "PathEdit.h"
#include "RecipientLines.h"
#include "RecipientsEditor.h"
#include "RememberedKey.h"
#include "Twips.h"
#include "TypedPath.h"
#include "Wizard.h"
#include "cipher/text/FailureText.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/age/RecipientsFile.h"
#include "cipher/digits/Windows1251.h"
#include "frmProc.h"
#include "frmStep1.h"
#include "platform/ComDlg.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace wizard {
namespace {

bool IsAgeFile(const QString& path) {
    const CryptMod::DetectedFormat format = CryptMod::DetectFileFormat(util::ToNativePath(path));
    return format == CryptMod::DetectedFormat::AgeBinary ||
           format == CryptMod::DetectedFormat::AgeArmored;
}

const QString PasswordTitle = QStringLiteral("Введите пароль");
const QString PasswordText =
    QStringLiteral("Сейчас введите пароль, который будет использоваться при "
                   "шифровании/дешифровании указанного файла. Чем длиннее "
                   "пароль, тем выше стойкость шифра.");

} // namespace

frmStep2::frmStep2(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmStep2"), true) {
    Label1->setText(PasswordTitle);
    Label2 = AddLabel(QStringLiteral("Label2"), PasswordText, 120, 720, 6855, 495);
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

    // The age format: a password or the recipients' keys.
    const auto option = [this](const QString& name, const QString& text, int left, int width) {
        auto* created = new QRadioButton(text, this);
        created->setObjectName(name);
        created->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        SetBackground(created, Qt::white);
        Place(created, left, 3660, width, 255);
        created->hide();
        return created;
    };
    optPassword =
        option(QStringLiteral("optPassword"), QStringLiteral("Защитить паро&лем"), 960, 2295);
    optKeys = option(QStringLiteral("optKeys"),
                     QStringLiteral("Зашифровать для &ключей получателей"), 3360, 3615);
    optPassword->setChecked(true);
    recipients = new RecipientsEditor(this, 120, 1320);
    recipients->hide();
    lblRecipientsFile = AddLabel(QStringLiteral("lblRecipientsFile"),
                                 QStringLiteral("&Или файл с ключами:"), 120, 4050, 1815, 255);
    txtRecipientsFile = new PathEdit(this, QStringLiteral("txtRecipientsFile"));
    Place(txtRecipientsFile, 1980, 4020, 3780, 285);
    NameAfter(txtRecipientsFile, lblRecipientsFile);
    txtRecipientsFile->setAccessibleName(QStringLiteral("Файл с открытыми ключами получателей"));
    cmdViewRecipients = new QPushButton(QStringLiteral("О&бзор..."), this);
    cmdViewRecipients->setObjectName(QStringLiteral("cmdViewRecipients"));
    cmdViewRecipients->setAccessibleName(QStringLiteral("Обзор: файл с ключами получателей"));
    SetColor(cmdViewRecipients, Peach);
    Place(cmdViewRecipients, 5880, 3975, 1095, 375);
    chkAlsoMe = new QCheckBox(QStringLiteral("Также для &меня"), this);
    chkAlsoMe->setObjectName(QStringLiteral("chkAlsoMe"));
    chkAlsoMe->setAccessibleName(QStringLiteral("Также для меня"));
    SetBackground(chkAlsoMe, Qt::white);
    Place(chkAlsoMe, 120, 4500, 3975, 255);
    cmdNewKey = new QPushButton(QStringLiteral("Со&здать ключ…"), this);
    cmdNewKey->setObjectName(QStringLiteral("cmdNewKey"));
    cmdNewKey->setAccessibleName(QStringLiteral("Создать ключ"));
    SetColor(cmdNewKey, Peach);
    Place(cmdNewKey, 4560, 4440, 2415, 375);
    for (QWidget* keysOnly :
         {static_cast<QWidget*>(lblRecipientsFile), static_cast<QWidget*>(txtRecipientsFile),
          static_cast<QWidget*>(cmdViewRecipients), static_cast<QWidget*>(chkAlsoMe),
          static_cast<QWidget*>(cmdNewKey)}) {
        keysOnly->hide();
    }
    keyChooser = new KeyFileChooser(this, 120, 1320);
    keyChooser->hide();

    setTabOrder(txtPass, chkShowSym);
    setTabOrder(chkShowSym, keyChooser->txtKeyFile);
    setTabOrder(keyChooser->txtKeyFile, keyChooser->cmdViewKey);
    setTabOrder(keyChooser->cmdViewKey, keyChooser->txtKeyPass);
    setTabOrder(keyChooser->txtKeyPass, recipients->txtRecipients);
    setTabOrder(recipients->txtRecipients, chkAge);
    setTabOrder(chkAge, optPassword);
    setTabOrder(optPassword, optKeys);
    setTabOrder(optKeys, txtRecipientsFile);
    setTabOrder(txtRecipientsFile, cmdViewRecipients);
    setTabOrder(cmdViewRecipients, chkAlsoMe);
    setTabOrder(chkAlsoMe, cmdNewKey);
    setTabOrder(cmdNewKey, cmdNext);
    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);

    connect(chkShowSym, &QCheckBox::toggled, this, [this] { chkShowSym_Click(); });
    connect(chkAge, &QCheckBox::toggled, this, [this](bool checked) {
        wizard_.State.AgeFormat = checked;
        // A target the wizard proposed (not one the user typed) takes the format's name.
        wizard_.FilePage().FollowFormat();
        ShowMode();
    });
    connect(optKeys, &QRadioButton::toggled, this, [this](bool checked) {
        wizard_.State.ToRecipients = checked;
        ShowMode();
    });
    connect(cmdViewRecipients, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileInfo(ExpandTypedHome(txtRecipientsFile->text().trimmed())).absolutePath();
        const QString path = ComDlg::ShowOpenDialogInDir(
            this, QStringLiteral("Все файлы") + QChar(u'\0') + QStringLiteral("*.*"),
            QStringLiteral("Выбор файла с ключами получателей"), QStringLiteral("*.*"),
            !txtRecipientsFile->text().isEmpty() && QFileInfo(folder).isDir() ? folder : QString());
        if (!path.isEmpty()) {
            txtRecipientsFile->setText(path);
        }
    });
    connect(cmdNewKey, &QPushButton::clicked, this, [this] { cmdNewKey_Click(); });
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
    const Mode mode = CurrentMode();
    const bool taken = mode == Mode::KeyFile      ? TakeKeyFile()
                       : mode == Mode::Recipients ? TakeRecipients()
                                                  : TakePassword();
    if (!taken) {
        return;
    }
    wizard_.State.ToRecipients = mode == Mode::Recipients;
    // Back here after a run, the target may now be there: asked about as the first time.
    if (!wizard_.FilePage().ConfirmTarget()) {
        ForgetKeyPassphrase();
        return;
    }
    frmProc& processing = wizard_.ProcessingPage();
    processing.TakeKeyOutcome = [this](const CryptMod::Result& result) {
        return TakeKeyOutcome(result);
    };
    hide();
    processing.show();
    processing.Go();
    // A key file's passphrase serves one run.
    wizard_.State.KeyPassphrase = CryptMod::SecretText();
}

bool frmStep2::TakePassword() {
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
        return false;
    }
    return !(CharacterCount(wizard_.State.Password) <= 3 &&
             platform::MsgBox("Вы уверены, что хотите продолжить работу с таким коротким паролем?",
                              MsgKind::YesNoInformation) == platform::MsgAnswer::No);
}

bool frmStep2::TakeKeyFile() {
    const QString path = keyChooser->KeyFile();
    if (path.isEmpty()) {
        keyChooser->SetStatus(QStringLiteral("Укажите файл вашего секретного ключа."));
        keyChooser->txtKeyFile->setFocus();
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        keyChooser->SetStatus(QStringLiteral("Файл ключа не найден."));
        keyChooser->txtKeyFile->setFocus();
        return false;
    }
    if (keyChooser->Locked() && keyChooser->txtKeyPass->text().isEmpty()) {
        keyChooser->SetStatus(QStringLiteral("Этот ключ защищен паролем: введите его."));
        keyChooser->txtKeyPass->setFocus();
        return false;
    }
    keyChooser->SetStatus({});
    wizard_.State.KeyFile = path;
    wizard_.State.KeyPassphrase = Utf8Of(keyChooser->txtKeyPass->text());
    WipeLineEdit(*keyChooser->txtKeyPass);
    return true;
}

bool frmStep2::TakeRecipients() {
    using platform::MsgKind;
    WizardState& state = wizard_.State;
    const QString problems = recipients->Problems();
    if (!problems.isEmpty()) {
        platform::MsgBox("Исправьте открытые ключи получателей: " + problems.toStdString() + ".",
                         MsgKind::OkExclamation);
        recipients->txtRecipients->setFocus();
        return false;
    }
    const QString file = ExpandTypedHome(txtRecipientsFile->text().trimmed());
    if (!file.isEmpty()) {
        // Read now, so that a wrong file is told before the run; the run reads it again.
        if (!QFileInfo(file).isFile()) {
            platform::MsgBox("Файл с ключами получателей не найден!", MsgKind::OkExclamation);
            return false;
        }
        std::vector<std::string> keys;
        CryptMod::NullProgress quiet;
        if (const CryptMod::Result read =
                CryptMod::age::ReadRecipientsFile(util::ToNativePath(file), keys, quiet);
            !read) {
            platform::MsgBox(CryptMod::Describe(read.failure()), MsgKind::OkExclamation);
            return false;
        }
    }
    const bool alsoForMe = chkAlsoMe->isEnabled() && chkAlsoMe->isChecked();
    if (RecipientLinesOf(recipients->Text()).empty() && file.isEmpty() && !alsoForMe) {
        platform::MsgBox("Укажите хотя бы один открытый ключ получателя или файл с ключами.",
                         MsgKind::OkExclamation);
        recipients->txtRecipients->setFocus();
        return false;
    }
    state.Recipients = recipients->Text();
    state.RecipientsFile = file;
    state.AlsoForMe = alsoForMe;
    state.KeyFile = alsoForMe ? RememberedKeyFile() : QString();
    // The user's own public key is inside a locked key file: its passphrase is asked now,
    // for the run.
    state.KeyPassphrase = CryptMod::SecretText();
    return !(alsoForMe && KeyFileLocked(util::ToNativePath(state.KeyFile)) &&
             !AskKeyFilePassphrase(this, state.KeyFile, state.KeyPassphrase));
}

bool frmStep2::TakeKeyOutcome(const CryptMod::Result& result) {
    if (wizard_.State.EncryptMode || !wizard_.State.DecryptWithKey) {
        return false;
    }
    if (result) {
        RememberKeyFile(wizard_.State.KeyFile);
        return false;
    }
    QString text;
    switch (result.cause()) {
    case CryptMod::Cause::AgeWrongKey:
        text = QStringLiteral("Этот ключ не подходит: файл зашифрован для другого ключа. "
                              "Укажите другой файл ключа.");
        break;
    case CryptMod::Cause::IdentityPassphraseWrong:
        text = QStringLiteral("Пароль ключа неверен: введите его еще раз.");
        break;
    case CryptMod::Cause::IdentityFile:
    case CryptMod::Cause::IdentityFormat:
    case CryptMod::Cause::IdentityPlugin:
    case CryptMod::Cause::IdentityProtectedDamaged:
    case CryptMod::Cause::IdentitySshKey:
    case CryptMod::Cause::IdentitySshType:
    case CryptMod::Cause::IdentitySshCipher:
        text = QString::fromStdString(CryptMod::Describe(result.failure())) +
               QStringLiteral(" Укажите другой файл ключа.");
        break;
    default:
        return false;
    }
    keyChooser->SetStatus(text);
    return true;
}

void frmStep2::cmdNewKey_Click() {
    NewKeyDialog dialog(this);
    dialog.exec();
    FollowRememberedKey();
}

void frmStep2::ForgetKeyPassphrase() {
    WipeLineEdit(*keyChooser->txtKeyPass);
    wizard_.State.KeyPassphrase = CryptMod::SecretText();
}

frmStep2::Mode frmStep2::CurrentMode() const {
    const WizardState& state = wizard_.State;
    if (state.EncryptMode) {
        return state.AgeFormat && optKeys->isChecked() ? Mode::Recipients : Mode::Password;
    }
    return state.DecryptWithKey ? Mode::KeyFile : Mode::Password;
}

void frmStep2::ShowMode() {
    const WizardState& state = wizard_.State;
    const Mode mode = CurrentMode();
    switch (mode) {
    case Mode::Password:
        Label1->setText(PasswordTitle);
        Label2->setText(PasswordText);
        break;
    case Mode::KeyFile:
        Label1->setText(QStringLiteral("Укажите ключ"));
        Label2->setText(QStringLiteral("Этот файл зашифрован не паролем, а для ключа: чтобы его "
                                       "открыть, укажите файл вашего секретного ключа."));
        break;
    case Mode::Recipients:
        Label1->setText(QStringLiteral("Укажите получателей"));
        Label2->setText(QStringLiteral("Файл откроет только тот, у кого есть секретный ключ к "
                                       "одному из указанных открытых ключей."));
        break;
    }
    for (QWidget* passwordOnly : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(chkShowSym),
                                  static_cast<QWidget*>(Label3), static_cast<QWidget*>(txtPass)}) {
        passwordOnly->setVisible(mode == Mode::Password);
    }
    // The format is chosen when writing; a file to decrypt tells its own.
    chkAge->setVisible(state.EncryptMode);
    lblAgeWhy->setVisible(state.EncryptMode);
    optPassword->setVisible(state.EncryptMode && state.AgeFormat);
    optKeys->setVisible(state.EncryptMode && state.AgeFormat);
    for (QWidget* keysOnly :
         {static_cast<QWidget*>(recipients), static_cast<QWidget*>(lblRecipientsFile),
          static_cast<QWidget*>(txtRecipientsFile), static_cast<QWidget*>(cmdViewRecipients),
          static_cast<QWidget*>(chkAlsoMe), static_cast<QWidget*>(cmdNewKey)}) {
        keysOnly->setVisible(mode == Mode::Recipients);
    }
    keyChooser->setVisible(mode == Mode::KeyFile);
    if (mode == Mode::Recipients) {
        FollowRememberedKey();
    }
}

void frmStep2::FollowRememberedKey() {
    const QString key = RememberedKeyFile();
    chkAlsoMe->setEnabled(!key.isEmpty());
    chkAlsoMe->setAccessibleDescription(
        key.isEmpty()
            ? QStringLiteral("Своего ключа пока нет: создайте его кнопкой «Создать ключ».")
            : QStringLiteral("Файл можно будет открыть и вашим ключом: %1").arg(key));
    chkAlsoMe->setToolTip(chkAlsoMe->accessibleDescription());
}

void frmStep2::showEvent(QShowEvent* event) {
    WizardState& state = wizard_.State;
    // A file to decrypt that has no passphrase stanza opens only with a key file.
    state.DecryptWithKey =
        !state.EncryptMode && CryptMod::OpensOnlyWithKeys(util::ToNativePath(state.SourceFile));
    if (state.DecryptWithKey) {
        keyChooser->Propose(RememberedKeyFile());
    }
    ShowMode();
    WizardPage::showEvent(event);
}

QWidget* frmStep2::FocusOnOpen() {
    switch (CurrentMode()) {
    case Mode::KeyFile:
        if (keyChooser->Locked() && wizard_.State.KeyFile == keyChooser->KeyFile()) {
            return keyChooser->txtKeyPass; // the key's passphrase was wrong: typed again
        }
        // Typing replaces the key proposed or refused.
        keyChooser->txtKeyFile->selectAll();
        return keyChooser->txtKeyFile;
    case Mode::Recipients:
        return recipients->txtRecipients;
    case Mode::Password:
        break;
    }
    return txtPass;
}

} // namespace wizard

#include "frmStep2.h"

#include "KeyFileChooser.h"
#include "NewKeyDialog.h"
#include "PassphraseDialog.h"
#include "PasswordStrengthText.h"
#include "PasswordText.h"
#include "PathEdit.h"
#include "RecipientLines.h"
#include "RecipientsEditor.h"
#include "RememberedSettings.h"
#include "Twips.h"
#include "TypedPath.h"
#include "Wizard.h"
#include "cipher/jobs/Keys.h"
#include "cipher/jobs/PasswordMaker.h"
#include "cipher/jobs/PasswordRules.h"
#include "cipher/jobs/PasswordStrength.h"
#include "cipher/text/FailureText.h"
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
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace wizard {
namespace {

const QString PasswordTitle = QStringLiteral("Введите пароль");
const QString PasswordText =
    QStringLiteral("Сейчас введите пароль, который будет использоваться при "
                   "шифровании/дешифровании указанного файла. Чем длиннее "
                   "пароль, тем выше стойкость шифра.");
const QString WeakFormatNote =
    QStringLiteral("Без age защита слабая: лишь для обмена с прежней программой.");
const QString FolderFormatNote = QStringLiteral("Папка всегда шифруется в формате age");
const QString NoOwnKeyNote =
    QStringLiteral("Своего ключа пока нет: создайте его кнопкой «Создать ключ».");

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
    // Encrypting with a password: a strong one made on request, in the row of the box
    // that shows it, and the strength of the one typed below the field.
    cmdMakePassword = new QPushButton(QStringLiteral("Приду&мать пароль"), this);
    cmdMakePassword->setObjectName(QStringLiteral("cmdMakePassword"));
    cmdMakePassword->setAccessibleName(QStringLiteral("Придумать пароль"));
    cmdMakePassword->setAccessibleDescription(
        QStringLiteral("Вписывает в поле надежный случайный пароль и показывает его, "
                       "чтобы его можно было записать"));
    SetColor(cmdMakePassword, Peach);
    Place(cmdMakePassword, 4815, 1965, 2160, 345);
    barStrength = new QProgressBar(this);
    barStrength->setObjectName(QStringLiteral("barStrength"));
    barStrength->setRange(0, StrengthSteps);
    barStrength->setValue(0);
    barStrength->setTextVisible(false);
    barStrength->setAccessibleName(QStringLiteral("Надежность пароля"));
    Place(barStrength, 960, 2790, 2415, 150);
    lblStrength = AddLabel(QStringLiteral("lblStrength"), {}, 3480, 2745, 3495, 240);
    lblStrength->setWordWrap(false);
    chkAge = new QCheckBox(QStringLiteral("Современный &формат age (надежная защита)"), this);
    chkAge->setObjectName(QStringLiteral("chkAge"));
    chkAge->setAccessibleName(QStringLiteral("Современный формат age (надежная защита)"));
    SetBackground(chkAge, Qt::white);
    Place(chkAge, 960, 3060, 6015, 255);
    lblAgeWhy = AddLabel(QStringLiteral("lblAgeWhy"),
                         QStringLiteral("Стойкое проверенное шифрование; файл открывает и "
                                        "программа age."),
                         1245, 3345, 5730, 240);
    lblAgeWhy->setWordWrap(false);
    // Text of its own, not a tooltip: read by screen readers and seen without a pointer,
    // also while the box is locked and Tab passes it by.
    lblFormatNote =
        AddLabel(QStringLiteral("lblFormatNote"), WeakFormatNote, 1245, 3585, 5730, 240);
    lblFormatNote->setWordWrap(false);
    lblFormatNote->hide();
    chkAge->setAccessibleDescription(lblAgeWhy->text());

    // The age format: a password or the recipients' keys.
    const auto option = [this](const QString& name, const QString& text, int left, int width) {
        auto* created = new QRadioButton(text, this);
        created->setObjectName(name);
        created->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        SetBackground(created, Qt::white);
        Place(created, left, 3840, width, 255);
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
                                 QStringLiteral("&Или файл с ключами:"), 120, 4200, 1815, 255);
    txtRecipientsFile = new PathEdit(this, QStringLiteral("txtRecipientsFile"));
    Place(txtRecipientsFile, 1980, 4170, 3780, 285);
    NameAfter(txtRecipientsFile, lblRecipientsFile);
    txtRecipientsFile->setAccessibleName(QStringLiteral("Файл с открытыми ключами получателей"));
    cmdViewRecipients = new QPushButton(QStringLiteral("О&бзор..."), this);
    cmdViewRecipients->setObjectName(QStringLiteral("cmdViewRecipients"));
    cmdViewRecipients->setAccessibleName(QStringLiteral("Обзор: файл с ключами получателей"));
    SetColor(cmdViewRecipients, Peach);
    Place(cmdViewRecipients, 5880, 4125, 1095, 375);
    chkAlsoMe = new QCheckBox(QStringLiteral("Также для &меня"), this);
    chkAlsoMe->setObjectName(QStringLiteral("chkAlsoMe"));
    chkAlsoMe->setAccessibleName(QStringLiteral("Также для меня"));
    SetBackground(chkAlsoMe, Qt::white);
    Place(chkAlsoMe, 120, 4620, 1695, 255);
    // Beside the box while it is locked (no key of the user's yet): Tab passes a locked
    // box by, so its reason is text of the page.
    lblAlsoMeWhy = AddLabel(QStringLiteral("lblAlsoMeWhy"), NoOwnKeyNote, 1935, 4545, 3105, 390);
    cmdNewKey = new QPushButton(QStringLiteral("Со&здать ключ…"), this);
    cmdNewKey->setObjectName(QStringLiteral("cmdNewKey"));
    cmdNewKey->setAccessibleName(QStringLiteral("Создать ключ"));
    SetColor(cmdNewKey, Peach);
    Place(cmdNewKey, 5160, 4560, 1815, 375);
    for (QWidget* keysOnly :
         {static_cast<QWidget*>(lblRecipientsFile), static_cast<QWidget*>(txtRecipientsFile),
          static_cast<QWidget*>(cmdViewRecipients), static_cast<QWidget*>(chkAlsoMe),
          static_cast<QWidget*>(lblAlsoMeWhy), static_cast<QWidget*>(cmdNewKey)}) {
        keysOnly->hide();
    }
    keyChooser = new KeyFileChooser(this, 120, 1320);
    keyChooser->hide();

    setTabOrder(txtPass, chkShowSym);
    setTabOrder(chkShowSym, cmdMakePassword);
    setTabOrder(cmdMakePassword, keyChooser->txtKeyFile);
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

    // The format of the last encryption, digit lines on first use (which the wizard took
    // at its start); a folder locks the box when the page is shown.
    chkAge->setChecked(wizard_.State.AgeFormat());
    ageChosen_ = RememberedFormat() == CryptMod::FileFormat::Age;
    connect(chkShowSym, &QCheckBox::toggled, this, [this] { chkShowSym_Click(); });
    connect(txtPass, &QLineEdit::textChanged, this, [this] { ShowStrength(); });
    connect(cmdMakePassword, &QPushButton::clicked, this, [this] { cmdMakePassword_Click(); });
    connect(chkAge, &QCheckBox::toggled, this, [this](bool checked) {
        const CryptMod::FileFormat before = wizard_.State.Job.format;
        wizard_.State.Job.format =
            checked ? CryptMod::FileFormat::Age : CryptMod::FileFormat::DigitLines;
        // A target the wizard proposed (not one the user typed) takes the format's name;
        // when the user keeps a file of that name, the format stays as it was too, so
        // that nothing is written in the other format under the old name.
        if (!wizard_.FilePage().FollowFormat()) {
            wizard_.State.Job.format = before;
            const QSignalBlocker quiet(chkAge);
            chkAge->setChecked(!checked);
        }
        if (!formatForced_) {
            ageChosen_ = chkAge->isChecked();
        }
        ShowMode();
    });
    connect(optKeys, &QRadioButton::toggled, this, [this] { ShowMode(); });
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

void frmStep2::cmdMakePassword_Click() {
    const CryptMod::SecretText made = CryptMod::MakePassword();
    // The password typed before is wiped, not left behind in freed memory.
    WipeLineEdit(*txtPass);
    QString text = QString::fromUtf8(made.view().data(), static_cast<qsizetype>(made.size()));
    txtPass->setText(text);
    // The box holds the text now; a copy of this one's own would be wiped here.
    Wipe(text);
    // Shown, so that it can be written down.
    chkShowSym->setChecked(true);
}

void frmStep2::ShowStrength() {
    // Only a password to encrypt with is rated: one that opens a file is what it is.
    const QString typed = barStrength->isVisibleTo(this) ? txtPass->text() : QString();
    const CryptMod::SecretText utf8 = Utf8Of(typed);
    const CryptMod::PasswordStrength strength = CryptMod::EstimateStrength(utf8.view());
    const QString words = typed.isEmpty() ? QString() : StrengthWords(strength);
    barStrength->setValue(typed.isEmpty() ? 0 : StrengthStep(strength));
    ColorStrengthBar(*barStrength, strength);
    lblStrength->setText(words);
    barStrength->setAccessibleDescription(words);
}

void frmStep2::ShowFormatNote() {
    const WizardState& state = wizard_.State;
    const bool weak = state.EncryptMode() && !state.AgeFormat();
    lblFormatNote->setText(formatForced_ ? FolderFormatNote : WeakFormatNote);
    // The weak format is told as a warning; the locked box as the page's other text.
    lblFormatNote->setPalette(lblAgeWhy->palette());
    if (!formatForced_) {
        MarkAsWarning(lblFormatNote);
    }
    lblFormatNote->setVisible(state.EncryptMode() && (formatForced_ || weak));
    chkAge->setAccessibleDescription(lblFormatNote->isVisibleTo(this)
                                         ? lblAgeWhy->text() + QLatin1Char(' ') +
                                               lblFormatNote->text()
                                         : lblAgeWhy->text());
}

void frmStep2::cmdNext_Click() {
    CryptMod::Job& job = wizard_.State.Job;
    const Mode mode = CurrentMode();
    const bool password = mode == Mode::Password || mode == Mode::KeyFileAndPassword;
    const bool keyFile = mode == Mode::KeyFile || mode == Mode::KeyFileAndPassword;
    if (mode == Mode::Recipients) {
        if (!TakeRecipients()) {
            return;
        }
    } else if ((password && !TakePassword()) || (keyFile && !TakeKeyFile())) {
        return;
    }
    if (mode != Mode::Recipients) {
        // The password alone, or the key file the page asked for.
        job.recipients.clear();
        job.recipientsFiles.clear();
        job.ownKeyFiles.clear();
        if (!keyFile) {
            job.identityFiles.clear();
        }
    }
    // Back here after a run, the target may now be there: asked about as the first time.
    CryptMod::Plan plan;
    if (!wizard_.FilePage().ConfirmTarget() || !JobFits(plan)) {
        ForgetKeyPassphrase();
        return;
    }
    frmProc& processing = wizard_.ProcessingPage();
    processing.TakeKeyOutcome = [this](const CryptMod::Result& result) {
        return TakeKeyOutcome(result);
    };
    // The format a run is made in is the user's choice for the next time; one only tried
    // on the box and left is not, nor the age a folder forces.
    if (job.Encrypting() && !formatForced_) {
        RememberFormat(job.format);
    }
    hide();
    processing.show();
    processing.Go(std::move(plan));
    // A key file's passphrase serves one run.
    wizard_.State.KeyPassphrase = CryptMod::SecretText();
}

bool frmStep2::TakePassword() {
    using platform::MsgKind;
    WizardState& state = wizard_.State;
    // The password of an earlier run is not left behind in freed memory.
    Wipe(state.Password);
    state.Password = txtPass->text();
    // The digit-line cipher takes each character's Windows-1251 code; a character without
    // one would make different passwords encrypt alike, so it is refused here. The age
    // format takes the password's UTF-8 bytes, so any character will do there: for a file
    // written in it, and for files to decrypt that turn out to be age files.
    const bool anyCharacter = state.EncryptMode() ? state.AgeFormat() : PasswordOnlyForAge();
    const CryptMod::SecretText utf8 = Utf8Of(state.Password);
    const CryptMod::Fault problem = CryptMod::PasswordProblem(
        utf8.view(), anyCharacter ? CryptMod::FileFormat::Age : CryptMod::FileFormat::DigitLines);
    // An empty password is questioned as a short one is; the run then says why it fails.
    if (problem && problem->cause == CryptMod::Cause::PasswordChar) {
        platform::MsgBox("Пароль содержит символ, которого нет в кодировке Windows-1251 (позиция " +
                             std::to_string(problem->position) +
                             "). Используйте русские или латинские буквы, цифры и обычные знаки.",
                         MsgKind::OkExclamation);
        return false;
    }
    if (problem && problem->cause != CryptMod::Cause::EmptyPassword) {
        platform::MsgBox(CryptMod::Describe(*problem), MsgKind::OkExclamation);
        return false;
    }
    return !(CryptMod::IsShortPassword(utf8.view()) &&
             platform::MsgBox("Вы уверены, что хотите продолжить работу с таким коротким паролем?",
                              MsgKind::YesNoInformation) == platform::MsgAnswer::No);
}

bool frmStep2::PasswordOnlyForAge() const {
    return !plan_.items.empty() &&
           std::ranges::all_of(plan_.items, [](const CryptMod::PlannedItem& item) {
               return item.refused || item.need != CryptMod::ItemNeed::Password || item.ageSource;
           });
}

bool frmStep2::JobFits(CryptMod::Plan& plan) {
    using platform::MsgKind;
    const CryptMod::Job& job = wizard_.State.Job;
    if (const CryptMod::Result planned = CryptMod::Preflight(job, plan); !planned) {
        platform::MsgBox(CryptMod::Describe(planned.failure()), MsgKind::OkExclamation);
        return false;
    }
    // Several files: what will not do fails in the list of outcomes, the rest runs.
    if (const CryptMod::Failure* blocked = plan.Blocked()) {
        platform::MsgBox(CryptMod::Describe(*blocked), MsgKind::OkExclamation);
        return false;
    }
    return true;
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
    wizard_.State.Job.identityFiles = {util::ToNativePath(path)};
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
                CryptMod::ReadRecipientsFile(util::ToNativePath(file), keys, quiet);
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
    CryptMod::Job& job = state.Job;
    job.recipients.clear();
    for (const RecipientLine& line : RecipientLinesOf(recipients->Text())) {
        job.recipients.push_back(line.text);
    }
    job.recipientsFiles.clear();
    if (!file.isEmpty()) {
        job.recipientsFiles.push_back(util::ToNativePath(file));
    }
    const QString ownKey = alsoForMe ? RememberedKeyFile() : QString();
    job.ownKeyFiles.clear();
    if (!ownKey.isEmpty()) {
        job.ownKeyFiles.push_back(util::ToNativePath(ownKey));
    }
    job.identityFiles.clear();
    // The user's own public key is inside a locked key file: its passphrase is asked now,
    // for the run.
    state.KeyPassphrase = CryptMod::SecretText();
    return !(!ownKey.isEmpty() && CryptMod::KeyFileLocked(util::ToNativePath(ownKey)) &&
             !AskKeyFilePassphrase(this, ownKey, state.KeyPassphrase));
}

bool frmStep2::TakeKeyOutcome(const CryptMod::Result& result) {
    const CryptMod::Job& job = wizard_.State.Job;
    if (job.Encrypting() || job.identityFiles.empty()) {
        return false;
    }
    if (result) {
        RememberKeyFile(util::FromNativePath(job.identityFiles.front()));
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
    if (state.EncryptMode()) {
        return state.AgeFormat() && optKeys->isChecked() ? Mode::Recipients : Mode::Password;
    }
    if (plan_.NeedsKeys()) {
        return plan_.NeedsPassword() ? Mode::KeyFileAndPassword : Mode::KeyFile;
    }
    return Mode::Password;
}

void frmStep2::OrderPasswordAndKey(bool keyFirst) {
    // Tab follows the page from top to bottom: the password box comes first where it
    // stands alone, after the key file's controls where it stands below them.
    const std::vector<QWidget*> password = {txtPass, chkShowSym, cmdMakePassword};
    const std::vector<QWidget*> key = {keyChooser->txtKeyFile, keyChooser->cmdViewKey,
                                       keyChooser->txtKeyPass};
    std::vector<QWidget*> order = keyFirst ? key : password;
    const std::vector<QWidget*>& after = keyFirst ? password : key;
    order.insert(order.end(), after.begin(), after.end());
    order.push_back(recipients->txtRecipients);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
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
    case Mode::KeyFileAndPassword:
        Label1->setText(QStringLiteral("Укажите ключ и пароль"));
        Label2->setText(QStringLiteral("Одни из этих файлов зашифрованы для ключа, другие "
                                       "паролем: укажите файл вашего секретного ключа и пароль."));
        break;
    case Mode::Recipients:
        Label1->setText(QStringLiteral("Укажите получателей"));
        Label2->setText(QStringLiteral("Файл откроет только тот, у кого есть секретный ключ к "
                                       "одному из указанных открытых ключей."));
        break;
    }
    const bool both = mode == Mode::KeyFileAndPassword;
    OrderPasswordAndKey(both);
    for (QWidget* passwordOnly : {static_cast<QWidget*>(chkShowSym), static_cast<QWidget*>(Label3),
                                  static_cast<QWidget*>(txtPass)}) {
        passwordOnly->setVisible(mode == Mode::Password || both);
    }
    Label4->setVisible(mode == Mode::Password);
    // Beside the key file, the password goes below it.
    Place(Label3, 240, both ? 3360 : 2400, 1215, 255);
    Place(txtPass, 960, both ? 3360 : 2400, 6015, 285);
    Place(chkShowSym, 960, both ? 3720 : 2040, 3735, 255);
    const bool encryptPassword = state.EncryptMode() && mode == Mode::Password;
    for (QWidget* encryptPasswordOnly :
         {static_cast<QWidget*>(cmdMakePassword), static_cast<QWidget*>(barStrength),
          static_cast<QWidget*>(lblStrength)}) {
        encryptPasswordOnly->setVisible(encryptPassword);
    }
    ShowStrength();
    // The format is chosen when writing; a file to decrypt tells its own.
    chkAge->setVisible(state.EncryptMode());
    lblAgeWhy->setVisible(state.EncryptMode());
    ShowFormatNote();
    optPassword->setVisible(state.EncryptMode() && state.AgeFormat());
    optKeys->setVisible(state.EncryptMode() && state.AgeFormat());
    for (QWidget* keysOnly :
         {static_cast<QWidget*>(recipients), static_cast<QWidget*>(lblRecipientsFile),
          static_cast<QWidget*>(txtRecipientsFile), static_cast<QWidget*>(cmdViewRecipients),
          static_cast<QWidget*>(chkAlsoMe), static_cast<QWidget*>(lblAlsoMeWhy),
          static_cast<QWidget*>(cmdNewKey)}) {
        keysOnly->setVisible(mode == Mode::Recipients);
    }
    keyChooser->setVisible(mode == Mode::KeyFile || both);
    if (mode == Mode::Recipients) {
        FollowRememberedKey();
    }
}

void frmStep2::FollowRememberedKey() {
    const QString key = RememberedKeyFile();
    chkAlsoMe->setEnabled(!key.isEmpty());
    lblAlsoMeWhy->setVisible(key.isEmpty() && CurrentMode() == Mode::Recipients);
    chkAlsoMe->setAccessibleDescription(
        key.isEmpty() ? NoOwnKeyNote
                      : QStringLiteral("Файл можно будет открыть и вашим ключом: %1")
                            .arg(util::ShownPath(key)));
    chkAlsoMe->setToolTip(chkAlsoMe->accessibleDescription());
}

void frmStep2::showEvent(QShowEvent* event) {
    // What the sources need, as the engine sees them: a file to decrypt that has no
    // passphrase stanza opens only with a key file, and several files may need both.
    if (!CryptMod::Preflight(WithoutKeys(wizard_.State.Job), plan_)) {
        plan_ = {};
    }
    if (plan_.NeedsKeys() && !wizard_.State.EncryptMode()) {
        keyChooser->Propose(RememberedKeyFile());
    }
    FollowSourceKind();
    ShowMode();
    WizardPage::showEvent(event);
}

void frmStep2::FollowSourceKind() {
    const bool folder = wizard_.State.EncryptMode() &&
                        std::ranges::any_of(plan_.items, [](const CryptMod::PlannedItem& item) {
                            return item.kind == CryptMod::ItemKind::Folder;
                        });
    if (folder && !formatForced_) {
        formatForced_ = true;
        chkAge->setChecked(true);
        chkAge->setEnabled(false);
        chkAge->setToolTip(FolderFormatNote);
    } else if (!folder && formatForced_) {
        formatForced_ = false;
        chkAge->setEnabled(true);
        chkAge->setToolTip(QString());
        chkAge->setChecked(ageChosen_);
    }
}

QWidget* frmStep2::FocusOnOpen() {
    switch (CurrentMode()) {
    case Mode::KeyFile:
    case Mode::KeyFileAndPassword:
        if (keyChooser->Locked() && !wizard_.State.Job.identityFiles.empty() &&
            util::FromNativePath(wizard_.State.Job.identityFiles.front()) ==
                keyChooser->KeyFile()) {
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

/*
 * A dialog that creates a new key file. It proposes a free file name in the home folder and takes
 * an optional passphrase twice. It then calls MakeKeyFile, shows the public key for copying with a
 * summary, and disables the inputs so that only copying and closing remain. The passphrase boxes
 * are wiped when protection is unchecked, before the key is made, and when the dialog is
 * destroyed. Each status or result text grows the dialog when its wrapped lines need more height.
 */
#include "NewKeyDialog.h"

#include "PasswordText.h"
#include "PathEdit.h"
#include "RememberedSettings.h"
#include "TypedPath.h"
#include "WizardPage.h"
#include "cipher/jobs/Keys.h"
#include "cipher/text/FailureText.h"
#include "platform/Clipboard.h"
#include "platform/ComDlg.h"
#include "util/NativePath.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace wizard {
namespace {

QLabel* WrappedLabel(const QString& name, const QString& text, QWidget* owner) {
    auto* label = new QLabel(text, owner);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QPushButton* PeachButton(const QString& name, const QString& text, QWidget* owner) {
    auto* button = new QPushButton(text, owner);
    button->setObjectName(name);
    // Worked case: "О&бзор..." gets the accessible name "Обзор". The minimum width is the text's
    // advance without the ampersand, plus 16 pixels.
    button->setAccessibleName(QString(text).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    WizardPage::SetColor(button, Peach);
    button->setMinimumHeight(25);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QString(text).remove('&')) +
                            16);
    return button;
}

} // namespace

// Tries the plain name first and then numbered names from 2 upward. It stops at the first name
// where neither the file, a link by that name nor its ".pub" companion is there. If only the plain
// name's ".pub" exists, the result is the name numbered 2.
QString ProposedKeyFile() {
    const QDir home = QDir::home();
    QString name = QStringLiteral("velmora-key.txt");
    for (int n = 2;
         QFileInfo::exists(home.filePath(name)) || QFileInfo(home.filePath(name)).isSymLink() ||
         QFileInfo::exists(home.filePath(name) + QStringLiteral(".pub"));
         ++n) {
        name = QStringLiteral("velmora-key-%1.txt").arg(n);
    }
    return QDir::toNativeSeparators(home.filePath(name));
}

NewKeyDialog::NewKeyDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("NewKeyDialog"));
    setWindowTitle(QStringLiteral("Создание ключа"));
    WizardPage::ApplyPageLook(this);
    // The width is fixed, so FitText only has to find a height for that width.
    setFixedWidth(476);

    lblIntro = WrappedLabel(
        QStringLiteral("lblIntro"),
        QStringLiteral("Ключ состоит из двух частей. Секретная часть — файл ключа: храните его "
                       "у себя и никому не передавайте, им открываются файлы, зашифрованные для "
                       "вас. Открытая часть (age1...) не секрет: дайте ее тем, кто будет "
                       "шифровать файлы для вас."),
        this);
    lblKeyFile =
        WrappedLabel(QStringLiteral("lblKeyFile"), QStringLiteral("&Файл нового ключа:"), this);
    txtKeyFile = new PathEdit(this, QStringLiteral("txtKeyFile"));
    txtKeyFile->setText(ProposedKeyFile());
    WizardPage::NameAfter(txtKeyFile, lblKeyFile);
    cmdViewKeyFile =
        PeachButton(QStringLiteral("cmdViewKeyFile"), QStringLiteral("О&бзор..."), this);
    cmdViewKeyFile->setAccessibleName(QStringLiteral("Обзор: файл нового ключа"));
    chkProtect = new QCheckBox(QStringLiteral("&Защитить ключ паролем"), this);
    chkProtect->setObjectName(QStringLiteral("chkProtect"));
    chkProtect->setAccessibleName(QStringLiteral("Защитить ключ паролем"));
    lblPass1 = WrappedLabel(QStringLiteral("lblPass1"), QStringLiteral("Па&роль ключа:"), this);
    txtPass1 = new QLineEdit(this);
    txtPass1->setObjectName(QStringLiteral("txtPass1"));
    WizardPage::NameAfter(txtPass1, lblPass1);
    lblPass2 = WrappedLabel(QStringLiteral("lblPass2"), QStringLiteral("П&овтор пароля:"), this);
    txtPass2 = new QLineEdit(this);
    txtPass2->setObjectName(QStringLiteral("txtPass2"));
    WizardPage::NameAfter(txtPass2, lblPass2);
    // Both boxes hide what is typed and stay disabled until protection is checked.
    for (QLineEdit* box : {txtPass1, txtPass2}) {
        box->setEchoMode(QLineEdit::Password);
        box->setEnabled(false);
    }
    lblStatus = WrappedLabel(QStringLiteral("lblStatus"), {}, this);
    WizardPage::MarkAsWarning(lblStatus);
    lblStatus->hide();
    cmdCreate = PeachButton(QStringLiteral("cmdCreate"), QStringLiteral("&Создать ключ"), this);
    lblPublicKey = WrappedLabel(QStringLiteral("lblPublicKey"),
                                QStringLiteral("О&ткрытый ключ (его можно передавать):"), this);
    txtPublicKey = new QLineEdit(this);
    txtPublicKey->setObjectName(QStringLiteral("txtPublicKey"));
    txtPublicKey->setReadOnly(true);
    WizardPage::NameAfter(txtPublicKey, lblPublicKey);
    cmdCopy = PeachButton(QStringLiteral("cmdCopy"), QStringLiteral("&Копировать"), this);
    cmdCopy->setAccessibleName(QStringLiteral("Копировать открытый ключ"));
    cmdCopy->setEnabled(false);
    lblDone = WrappedLabel(QStringLiteral("lblDone"), {}, this);
    lblDone->hide();
    cmdClose = new QPushButton(QStringLiteral("&Готово"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAccessibleName(QStringLiteral("Готово"));
    WizardPage::SetColor(cmdClose, LightGreen);
    cmdClose->setMinimumHeight(25);

    // Column 0 holds labels, column 1 stretches with the boxes, and column 2 holds the buttons;
    // full-width rows span all three.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(lblIntro, row++, 0, 1, 3);
    grid->addWidget(lblKeyFile, row++, 0, 1, 3);
    grid->addWidget(txtKeyFile, row, 0, 1, 2);
    grid->addWidget(cmdViewKeyFile, row++, 2);
    grid->addWidget(chkProtect, row++, 0, 1, 3);
    grid->addWidget(lblPass1, row, 0);
    grid->addWidget(txtPass1, row++, 1, 1, 2);
    grid->addWidget(lblPass2, row, 0);
    grid->addWidget(txtPass2, row++, 1, 1, 2);
    grid->addWidget(lblStatus, row++, 0, 1, 3);
    grid->addWidget(cmdCreate, row++, 2);
    grid->addWidget(lblPublicKey, row++, 0, 1, 3);
    grid->addWidget(txtPublicKey, row, 0, 1, 2);
    grid->addWidget(cmdCopy, row++, 2);
    grid->addWidget(lblDone, row++, 0, 1, 3);
    grid->addWidget(cmdClose, row++, 2);

    setTabOrder(txtKeyFile, cmdViewKeyFile);
    setTabOrder(cmdViewKeyFile, chkProtect);
    setTabOrder(chkProtect, txtPass1);
    setTabOrder(txtPass1, txtPass2);
    setTabOrder(txtPass2, cmdCreate);
    setTabOrder(cmdCreate, txtPublicKey);
    setTabOrder(txtPublicKey, cmdCopy);
    setTabOrder(cmdCopy, cmdClose);
    // Enter creates the key until Create succeeds; after that the default moves to the copy
    // button.
    cmdCreate->setDefault(true);

    connect(chkProtect, &QCheckBox::toggled, this, [this](bool checked) {
        txtPass1->setEnabled(checked);
        txtPass2->setEnabled(checked);
        if (!checked) {
            WipePassphrases();
        }
    });
    connect(cmdViewKeyFile, &QPushButton::clicked, this, [this] {
        // The save dialog starts in the folder of the path typed, with "~" expanded; a folder that
        // is not there gives no start folder.
        const QString folder = QFileInfo(ExpandTypedHome(txtKeyFile->text())).absolutePath();
        const QString path = ComDlg::ShowSaveDialogInDir(
            this, QStringLiteral("Все файлы") + QChar(u'\0') + QStringLiteral("*.*"),
            QStringLiteral("Файл нового ключа"), QStringLiteral("*.*"),
            QFileInfo(folder).isDir() ? folder : QString());
        if (!path.isEmpty()) {
            txtKeyFile->setText(path);
        }
    });
    connect(cmdCreate, &QPushButton::clicked, this, [this] { Create(); });
    connect(cmdCopy, &QPushButton::clicked, this,
            [this] { platform::CurrentClipboard().SetText(txtPublicKey->text()); });
    // The dialog is accepted whether or not a key was created.
    connect(cmdClose, &QPushButton::clicked, this, [this] { accept(); });
}

NewKeyDialog::~NewKeyDialog() {
    WipePassphrases();
}

void NewKeyDialog::WipePassphrases() {
    WipeLineEdit(*txtPass1);
    WipeLineEdit(*txtPass2);
}

void NewKeyDialog::SetStatus(const QString& text) {
    lblStatus->setText(text);
    // The accessible name mirrors the text, so screen readers read the current problem.
    lblStatus->setAccessibleName(text);
    lblStatus->setVisible(!text.isEmpty());
    FitText();
}

void NewKeyDialog::FitText() {
    // Wrapped labels need more lines than the window had room for when it was shown;
    // the layout alone would squeeze them into it.
    layout()->activate();
    // The height is measured for the current fixed width, and the dialog only grows, so it never
    // shrinks back when the text gets shorter.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) {
        resize(width(), needed);
    }
}

void NewKeyDialog::Create() {
    const QString path = ExpandTypedHome(txtKeyFile->text().trimmed());
    if (path.isEmpty()) {
        SetStatus(QStringLiteral("Укажите, в какой файл записать новый ключ."));
        txtKeyFile->setFocus();
        return;
    }
    CryptMod::SecretText passphrase;
    // The empty check comes first and then the match check; on a mismatch only the repeat box is
    // wiped, so the first entry can be typed again.
    if (chkProtect->isChecked()) {
        if (txtPass1->text().isEmpty()) {
            SetStatus(QStringLiteral("Введите пароль, которым будет защищен ключ."));
            txtPass1->setFocus();
            return;
        }
        if (txtPass1->text() != txtPass2->text()) {
            SetStatus(QStringLiteral("Пароли не совпадают: введите пароль еще раз."));
            WipeLineEdit(*txtPass2);
            txtPass2->setFocus();
            return;
        }
        // The passphrase is copied out before the boxes are wiped just below.
        passphrase = Utf8Of(txtPass1->text());
    }
    // The boxes are wiped before the key is made, so a failed attempt needs the passphrase typed
    // again.
    WipePassphrases();
    std::string recipient;
    const CryptMod::Result result = CryptMod::MakeKeyFile(
        util::ToNativePath(path),
        [&recipient](const std::string& shown) {
            // The callback keeps the public key text it is shown, for the box below, and returns
            // 0.
            recipient = shown;
            return 0;
        },
        chkProtect->isChecked() ? &passphrase : nullptr, true);
    if (!result) {
        // The engine's failure is shown in words and the focus goes back to the path, so another
        // path can be tried.
        SetStatus(QString::fromStdString(CryptMod::Describe(result.failure())));
        txtKeyFile->setFocus();
        return;
    }
    SetStatus({});
    created_ = path;
    // The created path is kept on the dialog and remembered in the settings.
    RememberKeyFile(path);
    txtPublicKey->setText(QString::fromStdString(recipient));
    txtPublicKey->setCursorPosition(0); // its start, "age1", in view
    // %2 adds the protected-by-password phrase only when protection was checked, and %3 names the
    // path with ".pub" added.
    lblDone->setText(
        QStringLiteral("Ключ записан в файл «%1»%2. Храните этот файл у себя и никому не "
                       "передавайте. Открытый ключ (он же в файле «%3») можно отправить тем, "
                       "кто будет шифровать файлы для вас.")
            .arg(util::ShownPath(path),
                 chkProtect->isChecked() ? QStringLiteral(", защищенный паролем") : QString(),
                 util::ShownPath(path + QStringLiteral(".pub"))));
    lblDone->show();
    FitText();
    // The inputs used for the key are disabled, so the same dialog cannot make a second key.
    for (QWidget* used : {static_cast<QWidget*>(txtKeyFile), static_cast<QWidget*>(cmdViewKeyFile),
                          static_cast<QWidget*>(chkProtect), static_cast<QWidget*>(txtPass1),
                          static_cast<QWidget*>(txtPass2), static_cast<QWidget*>(cmdCreate)}) {
        used->setEnabled(false);
    }
    cmdCopy->setEnabled(true);
    // The default and the focus move to the copy button, since copying the public key is what is
    // left to do.
    cmdCopy->setDefault(true);
    cmdCopy->setFocus();
}

} // namespace wizard

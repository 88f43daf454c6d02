/*
 * A modal dialog asks for the passphrase of a locked key file. AskKeyFilePassphrase shows it, and
 * on Далее takes the typed text out of the box as UTF-8 secret text. The box is wiped both when
 * the text is taken and when the dialog is destroyed.
 */
#include "PassphraseDialog.h"

#include "PasswordText.h"
#include "WizardPage.h"
#include "util/NativePath.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace wizard {

PassphraseDialog::PassphraseDialog(QWidget* owner, const QString& keyFile) : QDialog(owner) {
    setObjectName(QStringLiteral("PassphraseDialog"));
    setWindowTitle(QStringLiteral("Пароль ключа"));
    WizardPage::ApplyPageLook(this);
    // The width is fixed, so the word-wrapped prompt takes more height rather than widening the
    // dialog.
    setFixedWidth(420);
    lblAsk = new QLabel(QStringLiteral("Ваш файл ключа «%1» защищен паролем. Введите его, чтобы "
                                       "зашифровать файл и для вас.")
                            .arg(util::ShownPath(keyFile)),
                        this);
    lblAsk->setObjectName(QStringLiteral("lblAsk"));
    lblAsk->setWordWrap(true);
    lblPass = new QLabel(QStringLiteral("Па&роль ключа:"), this);
    lblPass->setObjectName(QStringLiteral("lblPass"));
    txtPass = new QLineEdit(this);
    txtPass->setObjectName(QStringLiteral("txtPass"));
    txtPass->setEchoMode(QLineEdit::Password);
    WizardPage::NameAfter(txtPass, lblPass);
    cmdOk = new QPushButton(QStringLiteral("&Далее"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setAccessibleName(QStringLiteral("Далее"));
    WizardPage::SetColor(cmdOk, LightGreen);
    cmdOk->setMinimumHeight(25);
    // As the default button, it accepts the dialog when Enter is pressed in the box.
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAccessibleName(QStringLiteral("Отмена"));
    WizardPage::SetColor(cmdCancel, LightGreen);
    cmdCancel->setMinimumHeight(25);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    // The prompt spans all three columns; the box spans the last two, above the two buttons.
    grid->addWidget(lblAsk, 0, 0, 1, 3);
    grid->addWidget(lblPass, 1, 0);
    grid->addWidget(txtPass, 1, 1, 1, 2);
    grid->addWidget(cmdOk, 2, 1);
    grid->addWidget(cmdCancel, 2, 2);
    connect(cmdOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
}

PassphraseDialog::~PassphraseDialog() {
    // This wipes whatever is still in the box when the dialog goes away, such as after Cancel or
    // closing, when TakePassphrase never ran.
    WipeLineEdit(*txtPass);
}

CryptMod::SecretText PassphraseDialog::TakePassphrase() {
    // The text is converted first, then the box is wiped, so a second call returns empty text.
    CryptMod::SecretText passphrase = Utf8Of(txtPass->text());
    WipeLineEdit(*txtPass);
    return passphrase;
}

bool AskKeyFilePassphrase(QWidget* owner, const QString& keyFile,
                          CryptMod::SecretText& passphrase) {
    PassphraseDialog dialog(owner, keyFile);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    passphrase = dialog.TakePassphrase();
    // An accepted but empty passphrase counts as not given: the caller gets false, with passphrase
    // set to the empty text.
    return !passphrase.empty();
}

} // namespace wizard

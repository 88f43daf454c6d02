// Asks for the passphrase of the user's locked key file, for "Также для меня": its public
// key is inside the locked file.
#pragma once

#include "cipher/core/Secret.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wizard {

class PassphraseDialog : public QDialog {
public:
    PassphraseDialog(QWidget* owner, const QString& keyFile);
    ~PassphraseDialog() override;
    PassphraseDialog(const PassphraseDialog&) = delete;
    PassphraseDialog& operator=(const PassphraseDialog&) = delete;

    QLabel* lblAsk;
    QLabel* lblPass;
    QLineEdit* txtPass;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    // The passphrase typed, taken out of the box (which is wiped); empty after Cancel.
    CryptMod::SecretText TakePassphrase();
};

// Shows the dialog; true with the passphrase when the user gave one.
bool AskKeyFilePassphrase(QWidget* owner, const QString& keyFile, CryptMod::SecretText& passphrase);

} // namespace wizard

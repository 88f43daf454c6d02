// "Создать ключ…": makes a new key file for the user (optionally locked by a passphrase),
// shows its public key with a button that copies it, and remembers the file as the
// user's key.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wizard {

class PathEdit;

class NewKeyDialog : public QDialog {
public:
    explicit NewKeyDialog(QWidget* owner);
    ~NewKeyDialog() override;
    NewKeyDialog(const NewKeyDialog&) = delete;
    NewKeyDialog& operator=(const NewKeyDialog&) = delete;

    QLabel* lblIntro;
    QLabel* lblKeyFile;
    PathEdit* txtKeyFile;
    QPushButton* cmdViewKeyFile;
    QCheckBox* chkProtect;
    QLabel* lblPass1;
    QLineEdit* txtPass1;
    QLabel* lblPass2;
    QLineEdit* txtPass2;
    QLabel* lblStatus; // what went wrong; hidden when nothing did
    QPushButton* cmdCreate;
    QLabel* lblPublicKey;
    QLineEdit* txtPublicKey; // read-only: the new key's public half
    QPushButton* cmdCopy;
    QLabel* lblDone;
    QPushButton* cmdClose;

    // The key file made; "" until one is.
    QString CreatedFile() const { return created_; }

private:
    void Create();
    void SetStatus(const QString& text);
    void WipePassphrases();
    // The window grows (never shrinks) to show its texts whole at its fixed width.
    void FitText();

    QString created_;
};

// Where a new key is proposed: in the home folder, under a name not taken yet.
QString ProposedKeyFile();

} // namespace wizard

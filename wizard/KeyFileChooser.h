// The password page's part for a file that opens only with a key: the user's key file
// (typed, browsed or dropped), the passphrase of a locked one, and what went wrong with
// the last key tried.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wizard {

class PathEdit;

class KeyFileChooser : public QWidget {
public:
    // Placed on page at left, top (twips), as wide as the page's text.
    KeyFileChooser(QWidget* page, int left, int top);

    QLabel* lblKeyFile;
    PathEdit* txtKeyFile;
    QPushButton* cmdViewKey;
    QLabel* lblKeyPass;
    QLineEdit* txtKeyPass; // shown only for a locked key file
    QLabel* lblKeyStatus;  // what is wrong with the key; hidden when nothing is

    // The key file as typed ("~" expanded).
    QString KeyFile() const;
    // Offers path unless a key file is typed already.
    void Propose(const QString& path);
    void SetStatus(const QString& text);
    // Whether the chosen file's keys are locked by a passphrase.
    bool Locked() const { return locked_; }

private:
    // The passphrase box appears for a locked key file and goes for any other.
    void FollowLock();

    bool locked_ = false;
};

} // namespace wizard

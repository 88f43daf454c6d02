// The password page's box for the public keys to encrypt to, one a line, pasted or
// typed: every line is checked as it changes, and the first wrong one is named below
// the box with the reason ("строка 2: ...").
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace wizard {

class RecipientsEditor : public QWidget {
public:
    // Placed on page at left, top (twips), as wide as the page's text.
    RecipientsEditor(QWidget* page, int left, int top);

    QLabel* lblRecipients;
    QPlainTextEdit* txtRecipients;
    QLabel* lblRecipientsCheck; // the problem found; hidden while every line is a key

    QString Text() const;
    // "строка N: ..." for the first wrong line; "" when every line is a key.
    QString Problems() const;

private:
    void Check();
};

} // namespace wizard

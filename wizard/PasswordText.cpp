#include "PasswordText.h"

#include <QByteArray>
#include <QLineEdit>

#include <sodium.h>

namespace wizard {

CryptMod::SecretText Utf8Of(const QString& password) {
    QByteArray bytes = password.toUtf8();
    CryptMod::SecretText text{std::string_view(bytes.constData(), bytes.size())};
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return text;
}

void Wipe(QString& text) {
    // Shared or static text is another holder's, and writing to it would copy it first.
    if (text.isDetached() && text.capacity() > 0) {
        sodium_memzero(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    }
    text = QString();
}

void WipeLineEdit(QLineEdit& edit) {
    QString held = edit.text();
    // With its characters shown the edit draws from a copy of its own, which it shares
    // with displayText(): held here, that copy is wiped too once the edit lets go of it.
    QString shown = edit.displayText();
    // setText, unlike clear, also forgets the typing history kept for undo.
    edit.setText(QString());
    Wipe(held);
    Wipe(shown);
}

} // namespace wizard

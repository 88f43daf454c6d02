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

std::size_t CharacterCount(const QString& password) {
    std::size_t count = 0;
    for (qsizetype i = 0; i < password.size(); ++i) {
        // A surrogate pair is one character; a lone surrogate counts as one.
        if (!(password[i].isLowSurrogate() && i > 0 && password[i - 1].isHighSurrogate())) {
            ++count;
        }
    }
    return count;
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

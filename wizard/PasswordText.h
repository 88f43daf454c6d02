// The password as the wizard holds it (a QString) and the copies made from it for the
// engine, none of which may stay in memory once it is done with.
#pragma once

#include "cipher/core/Secret.h"

#include <QString>

#include <cstddef>

class QLineEdit;

namespace wizard {

// The password's UTF-8 bytes, wiped when they go away; the conversion's own buffer is
// wiped at once.
CryptMod::SecretText Utf8Of(const QString& password);

// Wipes text's buffer where this is its only holder and lets go of it; text is empty
// afterwards. A buffer shared with another holder is left to that holder.
void Wipe(QString& text);

// Empties the line edit (and its undo history) and wipes the buffers that held its text
// and the copy it drew on screen, unless somebody else still holds them.
void WipeLineEdit(QLineEdit& edit);

} // namespace wizard

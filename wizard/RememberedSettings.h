// What the wizard remembers between runs of the program, in the user's settings: the
// user's own key file (only its path, never anything read from it) and the format of the
// last encryption.
#pragma once

#include "cipher/core/Formats.h"

#include <QString>

namespace wizard {

// The key file last used or made; "" when there is none.
QString RememberedKeyFile();
void RememberKeyFile(const QString& path);

// The format the user last encrypted a file in; on first use, digit lines, which the
// older program exchanges.
CryptMod::FileFormat RememberedFormat();
void RememberFormat(CryptMod::FileFormat format);

} // namespace wizard

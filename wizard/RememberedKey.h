// The user's own key file, remembered between runs of the program in the user's
// settings: only its path, never anything read from it.
#pragma once

#include <QString>

namespace wizard {

// The key file last used or made; "" when there is none.
QString RememberedKeyFile();
void RememberKeyFile(const QString& path);

} // namespace wizard

// The file a result is proposed to go to, from the file it comes from.
#pragma once

#include <QString>

namespace wizard {

// Encrypting: the source with ".txt" (digit lines) or ".age" appended. Decrypting: the
// source without its ".txt" or ".age" (in any letter case), or with ".decrypted"
// appended when it has neither or nothing would be left of its name.
QString ProposedTarget(const QString& source, bool encrypt, bool age);

} // namespace wizard

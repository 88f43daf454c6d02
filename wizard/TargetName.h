// The file a result is proposed to go to, from the file it comes from.
#pragma once

#include <QString>
#include <QStringList>

namespace wizard {

// Encrypting: the source with ".txt" (digit lines) or ".age" appended. Decrypting: the
// source without its ".txt" or ".age" (in any letter case), or with ".decrypted"
// appended when it has neither or nothing would be left of its name.
QString ProposedTarget(const QString& source, bool encrypt, bool age);

// The folder several sources' results are proposed to go to: the first source's folder.
QString ProposedFolder(const QStringList& sources);

// A folder packed into one age file beside it: "NAME.tar.age".
QString PackedFolderTarget(const QString& folder);

// The new folder a packed folder is proposed to be unpacked into: beside it, named as
// its decrypted file without a further ".tar", with " (2)", " (3)"... where that is taken.
QString ProposedUnpackFolder(const QString& source);

} // namespace wizard

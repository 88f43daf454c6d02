#include "TargetName.h"

#include "cipher/ResultName.h"

#include <filesystem>

namespace wizard {

QString ProposedTarget(const QString& source, bool encrypt, bool age) {
    const std::filesystem::path path(source.toStdU16String());
    const std::filesystem::path target =
        encrypt ? CryptMod::EncryptedName(path, age ? CryptMod::FileFormat::Age
                                                    : CryptMod::FileFormat::DigitLines)
                : CryptMod::DecryptedName(path);
    return QString::fromStdU16String(target.u16string());
}

} // namespace wizard

/*
 * Builds the warning sentence for a socket left out of a packed folder, with its path quoted as
 * QuotedName shows it.
 */
#include "cipher/text/WarningText.h"

#include "cipher/text/ShownName.h"

namespace CryptMod {

std::string LeftOutWarning(const std::filesystem::path& entry) {
    return "сокет " + QuotedName(entry) +
           " не упакован: сокеты (точки связи программ) в архив не сохраняются, папка упакована "
           "без него.";
}

} // namespace CryptMod

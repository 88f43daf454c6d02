/*
 * Remembers the key file path and the last encryption format in the user-scope native settings
 * store. Each read or write opens its own QSettings object, and every write is flushed at once.
 * The format is stored as a short name rather than the enum's number.
 */
#include "RememberedSettings.h"

#include <QSettings>

namespace wizard {
namespace {

const char* const KeyFileSetting = "keys/keyFile";
// "age" or "digits"; anything else is taken as never chosen.
const char* const FormatSetting = "encrypt/format";
const QString AgeName = QStringLiteral("age");
const QString DigitsName = QStringLiteral("digits");

QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Durkwell"),
                     QStringLiteral("Velmora"));
}

// Writes one value and flushes it to storage at once, not when the object goes away.
void Store(const char* name, const QString& value) {
    QSettings settings = UserSettings();
    settings.setValue(name, value);
    settings.sync();
}

} // namespace

QString RememberedKeyFile() {
    return UserSettings().value(KeyFileSetting).toString();
}

void RememberKeyFile(const QString& path) {
    Store(KeyFileSetting, path);
}

// Only the exact text "age" gives Age; "digits", a missing setting or any other text gives
// DigitLines.
CryptMod::FileFormat RememberedFormat() {
    return UserSettings().value(FormatSetting).toString() == AgeName
               ? CryptMod::FileFormat::Age
               : CryptMod::FileFormat::DigitLines;
}

void RememberFormat(CryptMod::FileFormat format) {
    Store(FormatSetting, format == CryptMod::FileFormat::Age ? AgeName : DigitsName);
}

} // namespace wizard

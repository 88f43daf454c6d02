/*
 * Keeps the key file path in the user-scope native settings store, under the program's
 * organisation and application names.
 */
#include "RememberedKey.h"

#include <QSettings>

namespace wizard {
namespace {

const char* const KeyFileSetting = "keys/keyFile";

QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Durkwell"),
                     QStringLiteral("Velmora"));
}

} // namespace

QString RememberedKeyFile() {
    // A missing setting gives an empty QVariant, which converts to "".
    return UserSettings().value(KeyFileSetting).toString();
}

void RememberKeyFile(const QString& path) {
    QSettings settings = UserSettings();
    settings.setValue(KeyFileSetting, path);
    settings.sync();
}

} // namespace wizard

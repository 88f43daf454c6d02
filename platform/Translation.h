// The program speaks Russian everywhere, Qt's own buttons and dialogs included.
#pragma once

class QCoreApplication;

namespace platform {

// Loads Qt's Russian translation into the application; false when it is not installed.
bool InstallRussianTranslation(QCoreApplication& application);

} // namespace platform

// What the pages of the wizard share for the whole life of the program.
#pragma once

#include <QString>

namespace wizard {

struct WizardState {
    bool EncryptMode = false; // true: encrypt, false: decrypt
    QString SourceFile;
    QString TargetFile;
    QString Password;
    QString WindowsDir; // the folder of the desktop's launcher, found at start-up
    QString LineBreak;  // CR LF, set at start-up
    QString DoubleBreak;
};

} // namespace wizard

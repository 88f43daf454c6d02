// What the pages of the wizard share for the whole life of the program.
#pragma once

#include <QHash>
#include "cipher/core/Secret.h"

#include <QString>
#include <QStringList>

namespace wizard {

struct WizardState {
    bool EncryptMode = false; // true: encrypt, false: decrypt
    QString SourceFile;
    QString TargetFile;
    // The user agreed to replace what was at TargetFile. Without it the run never
    // replaces a file, not even one that appears while it goes on.
    bool ReplaceTarget = false;
    // Whether anything at TargetFile was asked about since the last run (which may have
    // made the file): a run starts only after that.
    bool TargetChecked = false;
    QString Password;
    bool AgeFormat = false; // encrypt into the age format instead of digit lines
    // Several sources: each gets its own result, named as for one file, in TargetFolder.
    // Empty when there is one source (SourceFile).
    QStringList SourceFiles;
    QString TargetFolder;
    // The results of SourceFiles already there when they were asked about: true to
    // replace one, false to leave it and its source alone. Keyed by the result's path.
    QHash<QString, bool> ReplaceResults;
    // SourceFile is a folder, packed into one age file (TargetFile).
    bool SourceIsFolder = false;
    // The tar archive SourceFile holds is unpacked into the folder TargetFile.
    bool UnpackToFolder = false;
    QString WindowsDir; // the folder of the desktop's launcher, found at start-up
    QString LineBreak;  // CR LF, set at start-up
    QString DoubleBreak;

    // Keys of the age format, as the password page chose them.
    bool ToRecipients = false;   // encrypting (in the age format) to public keys, not a password
    QString Recipients;          // public keys typed or pasted, one a line
    QString RecipientsFile;      // a file of public keys; "" for none
    bool AlsoForMe = false;      // KeyFile's own public keys are recipients too
    bool DecryptWithKey = false; // the source opens only with keys: KeyFile is used
    QString KeyFile;             // the user's key file (identity file)
    // The passphrase of a locked KeyFile, from the page to the end of the run.
    CryptMod::SecretText KeyPassphrase;
};

} // namespace wizard

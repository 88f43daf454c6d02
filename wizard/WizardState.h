// What the pages of the wizard share for the whole life of the program.
#pragma once

#include "cipher/core/Secret.h"
#include "cipher/jobs/Job.h"
#include "util/NativePath.h"

#include <QString>

namespace wizard {

// A job as far as the file page knows it: the keys are the password page's, which checks
// them against the sources and results when it has them.
inline CryptMod::Job WithoutKeys(CryptMod::Job job) {
    job.recipients.clear();
    job.recipientsFiles.clear();
    job.ownKeyFiles.clear();
    job.identityFiles.clear();
    return job;
}

struct WizardState {
    WizardState() { Job.operation = CryptMod::Operation::Decrypt; }

    // What the pages chose, as the engine takes it: the operation, the sources, the
    // result (a file, the new folder of an unpacked archive, or with several sources the
    // folder of their results), the format, the keys, and the answers about results that
    // are there already. Each page writes what it has checked.
    CryptMod::Job Job;
    // Whether the results already there were asked about since the last run (which may
    // have made them): a run starts only after that.
    bool TargetChecked = false;
    QString Password;
    QString WindowsDir; // the folder of the desktop's launcher, found at start-up
    QString LineBreak;  // CR LF, set at start-up
    QString DoubleBreak;
    // The passphrase of a locked key file, from the password page to the end of the run.
    CryptMod::SecretText KeyPassphrase;

    bool EncryptMode() const { return Job.Encrypting(); }
    void SetEncryptMode(bool encrypt) {
        Job.operation = encrypt ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt;
    }
    bool AgeFormat() const { return Job.format == CryptMod::FileFormat::Age; }
    // Several sources, each with its result in the folder Job.into.
    bool Several() const { return Job.into.has_value(); }
    // The first source, and the result (the folder of the results with several sources).
    QString SourceFile() const {
        return Job.sources.empty() ? QString() : util::FromNativePath(Job.sources.front());
    }
    QString TargetFile() const { return util::FromNativePath(Job.into ? *Job.into : Job.target); }
};

} // namespace wizard

// The keys of a job, made ready once before its runs: every protected identity file
// unlocked (its passphrase asked once, one question at a time, on the caller's thread),
// the recipients of every file gathered and checked. Each run then takes them as they
// are: a thousand files ask nothing a thousand times.
//
// Also what the faces need of keys besides a job: checking a typed recipient, looking at
// a key file, reading its public keys, making a new key.
#pragma once

#include "cipher/core/Failure.h"
#include "cipher/core/IdentityPassphrase.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/core/Secret.h"
#include "cipher/jobs/Job.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CryptMod {

namespace age {
struct IdentitySet;
}

class JobKeys {
public:
    JobKeys();
    ~JobKeys();
    JobKeys(JobKeys&&) noexcept;
    JobKeys& operator=(JobKeys&&) noexcept;

    // Public keys to encrypt to, every one checked.
    const std::vector<std::string>& Recipients() const { return recipients_; }
    // The identities unlocked; nullptr when the job has none.
    const age::IdentitySet* Identities() const { return identities_.get(); }

private:
    friend Result GatherKeys(const Job&, const AskIdentityPassphrase&, ProgressReporter&, JobKeys&);
    std::vector<std::string> recipients_;
    std::unique_ptr<age::IdentitySet> identities_;
};

// Encrypting to keys: the job's recipients, those of its recipients files and the public
// keys of its own key files. Decrypting: its identity files, each protected one unlocked
// through ask (a question left unanswered: Cause::Stopped; a wrong answer:
// IdentityPassphraseWrong). progress is asked whether to stop while a file is waited for.
Result GatherKeys(const Job& job, const AskIdentityPassphrase& ask, ProgressReporter& progress,
                  JobKeys& keys);

// Why a typed recipient cannot be used (RecipientSecretKey, RecipientNotKey,
// RecipientLowOrder, RecipientPlugin, RecipientSshKey, RecipientSshType,
// RecipientRsaSize); nullopt when it can.
Fault RecipientProblem(std::string_view text);

// True when path is a regular file of keys locked by a passphrase (an age file of keys,
// an OpenSSH key with a passphrase), which must be asked for before it can be used.
// Nothing is asked or decrypted to tell; a file that is no key file is not locked (its
// run says why).
bool KeyFileLocked(const std::filesystem::path& path);

// The public keys of a key file's identities, its passphrase asked through ask.
Fault PublicKeysOfKeyFile(const std::filesystem::path& file, const AskIdentityPassphrase& ask,
                          std::vector<std::string>& recipients, ProgressReporter& progress);

// The recipients of a recipients file.
Result ReadRecipientsFile(const std::filesystem::path& path, std::vector<std::string>& recipients,
                          ProgressReporter& progress);

// A new age identity in `path` (created exclusively, owner only, never through a link),
// its public key handed to show (0: shown; else the error number, and the file goes).
// With a passphrase the file is protected by it; with publicFile also `path.pub`.
using ShowPublicKey = std::function<int(const std::string& recipient)>;
Result MakeKeyFile(const std::filesystem::path& path, const ShowPublicKey& show,
                   const SecretText* passphrase, bool publicFile);

} // namespace CryptMod

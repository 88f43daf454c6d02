/*
 * GatherKeys fills a JobKeys once for a whole job, and the remaining functions pass straight
 * through to the age layer. When encrypting to keys, it collects recipients in a fixed order and
 * stops at the first failure: first the job's typed recipients, then each recipients file, then
 * the public keys of each own key file. When decrypting, all identity files are loaded into one
 * IdentitySet. Passphrases are asked through the caller's ask callback, and progress can stop a
 * wait.
 */
#include "cipher/jobs/Keys.h"

#include "cipher/age/AgeFormat.h"
#include "cipher/age/Identities.h"
#include "cipher/age/IdentityFile.h"
#include "cipher/age/IdentitySet.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/RecipientsFile.h"

#include <system_error>

namespace CryptMod {

// These are defaulted here, not in the header, because destroying or moving the unique_ptr needs
// age::IdentitySet to be a complete type.
JobKeys::JobKeys() = default;
JobKeys::~JobKeys() = default;
JobKeys::JobKeys(JobKeys&&) noexcept = default;
JobKeys& JobKeys::operator=(JobKeys&&) noexcept = default;

Result GatherKeys(const Job& job, const AskIdentityPassphrase& ask, ProgressReporter& progress,
                  JobKeys& keys) {
    // Earlier contents are cleared, but a failure partway through can still leave the recipients
    // read before it.
    keys = JobKeys();
    if (job.Encrypting()) {
        // A password job needs no keys, so it succeeds with empty recipients and no identities.
        if (!job.ToKeys()) {
            return Result();
        }
        keys.recipients_ = job.recipients;
        for (const auto& file : job.recipientsFiles) {
            if (Result read = age::ReadRecipientsFile(file, keys.recipients_, progress,
                                                      job.dashIsStandardStream);
                !read) {
                return read;
            }
        }
        for (const auto& file : job.ownKeyFiles) {
            if (auto failure =
                    age::RecipientsOfIdentityFile(file, ask, keys.recipients_, progress)) {
                return *failure;
            }
        }
        return Result();
    }
    // Decrypting with a password leaves Identities() as nullptr.
    if (job.identityFiles.empty()) {
        return Result();
    }
    // The identities are built aside and moved in only after every file loads, so a failure leaves
    // no identities.
    auto identities = std::make_unique<age::IdentitySet>();
    if (auto failure = age::LoadIdentities(job.identityFiles, ask, *identities, progress,
                                           job.dashIsStandardStream)) {
        return *failure;
    }
    keys.identities_ = std::move(identities);
    return Result();
}

Fault RecipientProblem(std::string_view text) {
    return age::RecipientProblem(text);
}

bool KeyFileLocked(const std::filesystem::path& path) {
    // Only a regular file is read: a named pipe could wait forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    // This starts as an unprotected kind, so the answer is false unless inspection reports a
    // protected one.
    age::IdentityFileKind kind = age::IdentityFileKind::AgeKeys;
    NullProgress quiet;
    // A file that fails inspection counts as not locked.
    if (age::InspectIdentityFile(path, kind, quiet)) {
        return false;
    }
    return kind == age::IdentityFileKind::ProtectedAgeKeys ||
           kind == age::IdentityFileKind::ProtectedSshKey;
}

Fault PublicKeysOfKeyFile(const std::filesystem::path& file, const AskIdentityPassphrase& ask,
                          std::vector<std::string>& recipients, ProgressReporter& progress) {
    return age::RecipientsOfIdentityFile(file, ask, recipients, progress);
}

Result ReadRecipientsFile(const std::filesystem::path& path, std::vector<std::string>& recipients,
                          ProgressReporter& progress) {
    return age::ReadRecipientsFile(path, recipients, progress);
}

Result MakeKeyFile(const std::filesystem::path& path, const ShowPublicKey& show,
                   const SecretText* passphrase, bool publicFile) {
    age::NewIdentityOptions options;
    options.passphrase = passphrase;
    options.writePublicFile = publicFile;
    return age::WriteNewIdentity(path, show, options);
}

} // namespace CryptMod

#include "PassphraseHeader.h"

#include "Header.h"
#include "Recipients.h"

namespace CryptMod::age {

PassphraseHeader::PassphraseHeader(const FileKey& fileKey, std::string_view passphrase,
                                   int workFactor, std::string suffix,
                                   std::function<bool()> stopRequested)
    : size_(WriteHeader({PassphraseStanzaShape(workFactor)}, fileKey).size() + suffix.size()),
      stopRequested_(std::move(stopRequested)),
      job_(std::make_shared<Job>(fileKey, passphrase, workFactor, std::move(suffix))),
      work_([job = job_] { job->Make(); }) {}

void PassphraseHeader::Job::Make() {
    Stanza stanza;
    fault = WrapForPassphrase(fileKey, passphrase.view(), workFactor, stanza);
    if (!fault) {
        prefix = WriteHeader({stanza}, fileKey) + suffix;
    }
    // The stanza is made: the copies of the secrets go now, not when the run ends.
    sodium_memzero(fileKey.data(), fileKey.size());
    passphrase = SecretText();
}

Fault PassphraseHeader::Take(std::string& prefix) {
    if (!work_.Wait(stopRequested_)) { // at once when scrypt is done
        return Failure{Cause::Stopped, {}};
    }
    if (job_->fault) {
        return job_->fault;
    }
    prefix = job_->prefix;
    return std::nullopt;
}

} // namespace CryptMod::age

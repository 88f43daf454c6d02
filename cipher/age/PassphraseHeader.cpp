#include "PassphraseHeader.h"

#include "Header.h"
#include "Recipients.h"

#include <system_error>

namespace CryptMod::age {

PassphraseHeader::PassphraseHeader(const FileKey& fileKey, std::string_view passphrase,
                                   int workFactor, std::string suffix,
                                   std::function<bool()> stopRequested)
    : size_(WriteHeader({PassphraseStanzaShape(workFactor)}, fileKey).size() + suffix.size()),
      stopRequested_(std::move(stopRequested)), job_(std::make_shared<Job>()) {
    job_->fileKey = fileKey;
    job_->passphrase = SecretText(passphrase);
    job_->workFactor = workFactor;
    job_->suffix = std::move(suffix);
    try {
        work_ = std::make_unique<DetachableWork>([job = job_] { job->Make(); });
    } catch (const std::system_error&) {
        // No thread to spare: the header is made here, before the payload.
        job_->Make();
    }
}

void PassphraseHeader::Job::Make() {
    Stanza stanza;
    outcome = WrapForPassphrase(fileKey, passphrase.view(), workFactor, stanza);
    if (!outcome) {
        prefix = WriteHeader({stanza}, fileKey) + suffix;
    }
}

Outcome PassphraseHeader::Take(std::string& prefix) {
    if (work_ && !work_->Wait(stopRequested_)) { // at once when scrypt is done
        return Failure{Cause::Stopped, {}};
    }
    if (job_->outcome) {
        return job_->outcome;
    }
    prefix = job_->prefix;
    return std::nullopt;
}

} // namespace CryptMod::age

#include "PassphraseHeader.h"

#include "Header.h"
#include "Recipients.h"

#include <system_error>

namespace CryptMod::age {

PassphraseHeader::PassphraseHeader(const FileKey& fileKey, std::string_view passphrase,
                                   int workFactor, std::string suffix)
    : fileKey_(fileKey), passphrase_(passphrase), workFactor_(workFactor),
      suffix_(std::move(suffix)),
      size_(WriteHeader({PassphraseStanzaShape(workFactor)}, fileKey).size() + suffix_.size()) {
    try {
        thread_ = std::make_unique<HelperThread>();
    } catch (const std::system_error&) {
        // No thread to spare: the header is made here, before the payload.
        Make();
        return;
    }
    thread_->Start([this] { Make(); });
}

void PassphraseHeader::Make() {
    Stanza stanza;
    outcome_ = WrapForPassphrase(fileKey_, passphrase_.view(), workFactor_, stanza);
    if (!outcome_) {
        prefix_ = WriteHeader({stanza}, fileKey_) + suffix_;
    }
}

Outcome PassphraseHeader::Take(std::string& prefix) {
    if (thread_) {
        thread_->Wait(); // at once when scrypt is done
    }
    if (outcome_) {
        return outcome_;
    }
    prefix = prefix_;
    return std::nullopt;
}

} // namespace CryptMod::age

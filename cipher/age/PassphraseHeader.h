// The header of a file written with a passphrase, made while the payload is sealed.
//
// The passphrase's scrypt keeps a core busy for about a second at the default work
// factor, yet nothing of the payload depends on it: the payload key comes from the
// random file key alone. So the header is made on a thread of its own, and its length,
// fixed by the work factor, is known at once, so that the payload can be written after
// the room it will take.
#pragma once

#include "cipher/age/KeyBytes.h"
#include "cipher/core/DetachableWork.h"
#include "cipher/core/Failure.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace CryptMod::age {

class PassphraseHeader {
public:
    // Starts scrypt; `suffix` (the payload nonce) is written right after the header.
    // `stopRequested` (may be empty) is asked while Take waits.
    PassphraseHeader(const FileKey& fileKey, std::string_view passphrase, int workFactor,
                     std::string suffix, std::function<bool()> stopRequested);
    PassphraseHeader(const PassphraseHeader&) = delete;
    PassphraseHeader& operator=(const PassphraseHeader&) = delete;

    // The length of the header and suffix, before they are ready.
    std::size_t Size() const { return size_; }
    // Waits for scrypt; the header and suffix, or why they could not be made
    // (Cause::Stopped when a stop was asked meanwhile).
    Fault Take(std::string& prefix);

private:
    // What scrypt's thread works with, shared with it: a stopped run leaves the thread
    // to finish alone, and the last of the two wipes the keys.
    struct Job {
        Job(const FileKey& fileKey, std::string_view passphrase, int workFactor, std::string suffix)
            : fileKey(fileKey), passphrase(passphrase), workFactor(workFactor),
              suffix(std::move(suffix)) {}
        void Make();

        FileKey fileKey;       // wiped as soon as the stanza is made
        SecretText passphrase; // likewise
        const int workFactor;
        const std::string suffix;
        Fault fault;
        std::string prefix;
    };

    const std::size_t size_;
    const std::function<bool()> stopRequested_;
    const std::shared_ptr<Job> job_;
    DetachableWork work_; // after job_, which it is given
};

} // namespace CryptMod::age

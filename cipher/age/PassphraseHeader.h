// The header of a file written with a passphrase, made while the payload is sealed.
//
// The passphrase's scrypt keeps a core busy for about a second at the default work
// factor, yet nothing of the payload depends on it: the payload key comes from the
// random file key alone. So the header is made on a thread of its own, and its length,
// fixed by the work factor, is known at once, so that the payload can be written after
// the room it will take.
#pragma once

#include "Secret.h"
#include "cipher/Failure.h"
#include "cipher/HelperThread.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace CryptMod::age {

class PassphraseHeader {
public:
    // Starts scrypt; `suffix` (the payload nonce) is written right after the header.
    PassphraseHeader(const FileKey& fileKey, std::string_view passphrase, int workFactor,
                     std::string suffix);
    PassphraseHeader(const PassphraseHeader&) = delete;
    PassphraseHeader& operator=(const PassphraseHeader&) = delete;

    // The length of the header and suffix, before they are ready.
    std::size_t Size() const { return size_; }
    // Waits for scrypt; the header and suffix, or why they could not be made.
    Outcome Take(std::string& prefix);

private:
    void Make();

    const FileKey fileKey_;
    SecretText passphrase_;
    const int workFactor_;
    const std::string suffix_;
    const std::size_t size_;
    Outcome outcome_;
    std::string prefix_;
    // Last, so that it goes first: its end waits for scrypt, which uses the members.
    std::unique_ptr<HelperThread> thread_;
};

} // namespace CryptMod::age

#include "KeyFiles.h"

#include "cipher/FormatDetection.h"
#include "cipher/age/Bech32.h"
#include "cipher/age/Identities.h"

#include <system_error>

namespace wizard {

bool KeyFileLocked(const std::filesystem::path& path) {
    // A key file locked by a passphrase is itself a file in the age format.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const CryptMod::DetectedFormat format = CryptMod::DetectFileFormat(path);
    return format == CryptMod::DetectedFormat::AgeBinary ||
           format == CryptMod::DetectedFormat::AgeArmored;
}

CryptMod::Outcome PublicKeysOfKeyFile(const std::filesystem::path& path, const AskKeyPassphrase&,
                                      std::vector<std::string>& recipients,
                                      CryptMod::ProgressReporter& progress) {
    std::vector<CryptMod::age::X25519Identity> identities;
    if (CryptMod::Outcome failure = CryptMod::age::LoadIdentities({path}, identities, progress)) {
        return failure;
    }
    for (const CryptMod::age::X25519Identity& identity : identities) {
        recipients.push_back(CryptMod::age::EncodeBech32(
            "age",
            CryptMod::age::BytesToWords(identity.publicKey.data(), identity.publicKey.size())));
    }
    return std::nullopt;
}

} // namespace wizard

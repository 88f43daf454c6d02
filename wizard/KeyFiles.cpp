#include "KeyFiles.h"

#include "cipher/age/IdentityFile.h"

#include <system_error>

namespace wizard {

bool KeyFileLocked(const std::filesystem::path& path) {
    // Only a regular file is read: a named pipe could wait forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    CryptMod::age::IdentityFileKind kind{};
    CryptMod::NullProgress quiet;
    if (CryptMod::age::InspectIdentityFile(path, kind, quiet)) {
        return false; // not a key file: the run says why
    }
    return kind == CryptMod::age::IdentityFileKind::ProtectedAgeKeys ||
           kind == CryptMod::age::IdentityFileKind::ProtectedSshKey;
}

CryptMod::Outcome PublicKeysOfKeyFile(const std::filesystem::path& path,
                                      const AskKeyPassphrase& ask,
                                      std::vector<std::string>& recipients,
                                      CryptMod::ProgressReporter& progress) {
    return CryptMod::age::RecipientsOfIdentityFile(path, ask, recipients, progress);
}

} // namespace wizard

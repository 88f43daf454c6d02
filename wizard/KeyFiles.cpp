#include "KeyFiles.h"

#include "cipher/jobs/Keys.h"

#include <system_error>

namespace wizard {

bool KeyFileLocked(const std::filesystem::path& path) {
    // Only a regular file is read: a named pipe could wait forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    CryptMod::KeyFileKind kind{};
    CryptMod::NullProgress quiet;
    if (CryptMod::InspectKeyFile(path, kind, quiet)) {
        return false; // not a key file: the run says why
    }
    return CryptMod::IsProtected(kind);
}

} // namespace wizard

/*
 * Chooses one of four engine calls from the direction and the source kind and forwards every other
 * argument unchanged. The chosen call's result and progress reporting are the engine's own; only
 * the options matching the direction are passed on.
 */
#include "SourceRun.h"

#include "cipher/run/FolderCipher.h"

namespace wizard {

CryptMod::Result RunSource(SourceKind kind, bool encrypt, const std::filesystem::path& source,
                           const std::filesystem::path& target, std::string_view password,
                           CryptMod::ProgressReporter& progress,
                           const CryptMod::EncryptOptions& encryptOptions,
                           const CryptMod::DecryptOptions& decryptOptions) {
    // When encrypting, Folder selects EncryptFolder and any other kind EncryptFile; when
    // decrypting, only Unpacked selects DecryptToFolder.
    if (encrypt) {
        return kind == SourceKind::Folder
                   ? CryptMod::EncryptFolder(source, target, password, progress, encryptOptions)
                   : CryptMod::EncryptFile(source, target, password, progress, encryptOptions);
    }
    return kind == SourceKind::Unpacked
               ? CryptMod::DecryptToFolder(source, target, password, progress, decryptOptions)
               : CryptMod::DecryptFile(source, target, password, progress, decryptOptions);
}

} // namespace wizard

/*
 * Hands one batch item to the file or folder entry point for its operation and kind. It works on a
 * copy of the batch's options, so any change made for this item stays local.
 */
#include "cipher/jobs/RunItem.h"

#include "cipher/run/FolderCipher.h"

namespace CryptMod {

Result RunItem(const BatchItem& item, std::string_view password, const BatchSettings& settings,
               bool replace, ProgressReporter& progress,
               std::vector<std::filesystem::path>& leftOut) {
    if (settings.operation == Operation::Decrypt) {
        DecryptOptions options = settings.decrypt;
        // Decryption takes its file options from the encrypt settings, which SettingsOf fills with
        // the same values as the decrypt ones. Only `replace` differs for this item.
        options.files = settings.encrypt.files;
        options.files.replaceTarget = replace;
        if (!item.withKeys) {
            // An item not planned for keys gets neither identity files nor identities, so it is
            // opened only with the password.
            options.identityFiles.clear();
            options.identities = nullptr;
        }
        return item.kind == ItemKind::Unpack
                   ? DecryptToFolder(item.source, item.target, password, progress, options)
                   : DecryptFile(item.source, item.target, password, progress, options);
    }
    EncryptOptions options = settings.encrypt;
    options.files.replaceTarget = replace;
    // Only folder packing writes to leftOut.
    return item.kind == ItemKind::Folder
               ? EncryptFolder(item.source, item.target, password, progress, options, &leftOut)
               : EncryptFile(item.source, item.target, password, progress, options);
}

} // namespace CryptMod

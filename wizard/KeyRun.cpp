/*
 * Turns the key choices in WizardState into engine options. For a decryption with a key, it gives
 * the key file and a callback that supplies the passphrase the page took. For an encryption to
 * keys, it collects the recipients that were typed, those from the recipients file and, when
 * asked, the user's own public keys. RunUsesPassword decides which case applies.
 */
#include "KeyRun.h"

#include "RecipientLines.h"
#include "cipher/age/RecipientsFile.h"
#include "util/NativePath.h"

namespace wizard {

namespace {

// Hands the engine the passphrase the page took for the key file; none when it took none.
AskKeyPassphrase PassphraseTaken(const WizardState& state) {
    // Captures state by reference and reads KeyPassphrase only when the engine asks, so state must
    // outlive the options holding this callback. The path is ignored: any file gets the same
    // passphrase.
    return [&state](const std::filesystem::path&, CryptMod::SecretText& passphrase) {
        if (state.KeyPassphrase.empty()) {
            return false;
        }
        passphrase = CryptMod::SecretText(state.KeyPassphrase.view());
        return true;
    };
}

} // namespace

bool RunUsesPassword(const WizardState& state) {
    // Encrypting uses the password unless both AgeFormat and ToRecipients are set. Decrypting uses
    // it unless DecryptWithKey is set.
    return state.EncryptMode ? !(state.AgeFormat && state.ToRecipients) : !state.DecryptWithKey;
}

void UseKeyFile(const WizardState& state, CryptMod::DecryptOptions& options) {
    if (state.EncryptMode || !state.DecryptWithKey) {
        return;
    }
    options.identityFiles = {util::ToNativePath(state.KeyFile)};
    options.identityPassphrase = PassphraseTaken(state);
}

CryptMod::Outcome AddRecipients(const WizardState& state, CryptMod::EncryptOptions& options,
                                CryptMod::ProgressReporter& progress) {
    if (!state.EncryptMode || RunUsesPassword(state)) {
        return std::nullopt;
    }
    // Recipients are appended in order: typed lines, then the recipients file, then the user's own
    // keys.
    for (const RecipientLine& line : RecipientLinesOf(state.Recipients)) {
        options.recipients.push_back(line.text);
    }
    if (!state.RecipientsFile.isEmpty()) {
        // A read failure returns at once; the recipients already appended stay in options.
        if (const CryptMod::Result read = CryptMod::age::ReadRecipientsFile(
                util::ToNativePath(state.RecipientsFile), options.recipients, progress);
            !read) {
            return read.failure();
        }
    }
    // "Also for me" without a key file adds nothing and is not a failure.
    if (state.AlsoForMe && !state.KeyFile.isEmpty()) {
        if (CryptMod::Outcome failure =
                PublicKeysOfKeyFile(util::ToNativePath(state.KeyFile), PassphraseTaken(state),
                                    options.recipients, progress)) {
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace wizard

// The keys of a run as the password page chose them, turned into the engine's options.
#pragma once

#include "KeyFiles.h"
#include "WizardState.h"
#include "cipher/run/FileCipher.h"

namespace wizard {

// Whether the run takes the password typed on the page (else keys alone).
bool RunUsesPassword(const WizardState& state);

// A decryption with a key file: the file, and its passphrase as the page took it.
void UseKeyFile(const WizardState& state, CryptMod::DecryptOptions& options);

// An encryption to keys: the recipients typed, those of the recipients file and, for
// "also for me", those of the user's key file (unlocked with the passphrase the page took).
CryptMod::Outcome AddRecipients(const WizardState& state, CryptMod::EncryptOptions& options,
                                CryptMod::ProgressReporter& progress);

} // namespace wizard

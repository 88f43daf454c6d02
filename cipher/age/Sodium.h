// libsodium's one-time start-up.
#pragma once

namespace CryptMod::age {

// Starts libsodium once per process; safe to call from any thread, any number of times.
void EnsureSodium();

} // namespace CryptMod::age

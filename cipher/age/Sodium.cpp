#include "cipher/age/Sodium.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace CryptMod::age {

void EnsureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Fails only when the system has no random source; nothing here can work then.
        if (sodium_init() < 0) {
            std::abort();
        }
    });
}

} // namespace CryptMod::age

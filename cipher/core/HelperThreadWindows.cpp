// Windows: signals do not reach threads there. Not built or tested on the machines this
// project is developed on.
#include "cipher/core/HelperThread.h"

namespace CryptMod {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
    return std::thread(std::move(body));
}

} // namespace CryptMod

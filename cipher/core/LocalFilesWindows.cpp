/*
 * Always reports 0, the header's value for a system without one.
 */
#include "cipher/core/LocalFiles.h"

namespace CryptMod {

unsigned CurrentCreationMask() {
    return 0;
}

} // namespace CryptMod

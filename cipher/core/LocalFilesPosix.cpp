/*
 * Reads the creation mask from the process's status file, so no thread sees it change.
 */
#include "cipher/core/LocalFiles.h"

#include <cstdlib>
#include <fstream>

namespace CryptMod {

unsigned CurrentCreationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    // Without a Umask line, 022 is returned.
    return 022;
}

} // namespace CryptMod

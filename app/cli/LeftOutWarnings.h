// A warning line for each entry a packed folder left out: the run succeeded and its exit
// status stays 0, as tar's does for a socket it ignores, but nothing is dropped unsaid.
#pragma once

#include "cipher/jobs/Batch.h"
#include "cipher/text/WarningText.h"

#include <cstdio>

namespace cli {

inline void WarnLeftOut(const CryptMod::BatchOutcome& outcome, std::FILE* messages) {
    for (const auto& entry : outcome.leftOut) {
        std::fprintf(messages, "velmora-cli: предупреждение: %s\n",
                     CryptMod::LeftOutWarning(entry).c_str());
    }
}

} // namespace cli

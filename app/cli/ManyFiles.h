// velmora-cli with --into: each source its own run through the engine's batch, its
// result named after it in the folder; a line for each failure and a final count.
#pragma once

#include "cipher/jobs/Batch.h"
#include "cipher/jobs/Job.h"
#include "cipher/jobs/Keys.h"
#include "cipher/jobs/Preflight.h"

#include <cstdio>
#include <string_view>

namespace cli {

// Runs the planned job and returns the exit status: 0 when every result is in place, 1
// when any failed, the interrupting signal's status after a stop.
int RunMany(const CryptMod::Job& job, const CryptMod::Plan& plan, const CryptMod::JobKeys& keys,
            std::string_view password, std::FILE* messages);

// Says what became of the items, then the count, and returns the exit status as RunMany.
int ReportMany(const CryptMod::Job& job, const CryptMod::Plan& plan,
               const CryptMod::BatchResult& result, std::FILE* messages);

} // namespace cli

// The one place that turns an item into its run: a file encrypted or decrypted, a folder
// packed, an archive unpacked.
#pragma once

#include "cipher/jobs/Batch.h"

namespace CryptMod {

// A folder packed names in `leftOut` what it could not store (BatchOutcome::leftOut).
Result RunItem(const BatchItem& item, std::string_view password, const BatchSettings& settings,
               bool replace, ProgressReporter& progress,
               std::vector<std::filesystem::path>& leftOut);

} // namespace CryptMod

// Ctrl-C and termination requests: they ask the running operation to stop cleanly
// instead of killing the process half-way through a file.
#pragma once

namespace cli {

// Installs handlers for SIGINT and SIGTERM that only set a flag, and ignores SIGXFSZ
// so that a file-size limit shows up as a write error instead of ending the process.
void InstallInterruptHandlers();

bool Interrupted();

} // namespace cli

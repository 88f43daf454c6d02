// Signals that end a run: they ask the running operation to stop cleanly instead of
// killing the process half-way through a file, so that no temporary file is left.
#pragma once

#include "cipher/core/ProgressReporter.h"

namespace cli {

// Installs handlers that only note the signal for SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGALRM, SIGUSR1 and SIGUSR2; ignores SIGPIPE (a closed reader shows up as a write
// error) and SIGXFSZ (a file-size limit shows up as a write error). Handlers are
// installed without SA_RESTART, so that a blocked open or read returns with EINTR.
void InstallInterruptHandlers();

bool Interrupted();

// The exit status the shell expects after the signal that interrupted the run:
// 128 + its number (130 after SIGINT, 143 after SIGTERM); 0 when there was none.
int InterruptExitStatus();

// For a wait outside a run (a key or password file that is a FIFO): it ends when a signal
// asks to stop.
class InterruptOnly final : public CryptMod::ProgressReporter {
public:
    void Report(std::uint64_t, std::uint64_t) override {}
    bool StopRequested() override { return Interrupted(); }
};

} // namespace cli

#include "Interrupt.h"

#include <csignal>

namespace cli {
namespace {

// The first signal that asked to stop; later ones do not change the exit status.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnInterrupt(int signal) {
    if (stopSignal == 0) {
        stopSignal = signal;
    }
}

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : StopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    // No SA_RESTART: a blocked terminal read, a FIFO's open or a pipe's read returns,
    // so that waiting can be left too.
    action.sa_flags = 0;
    for (const int signal : StopSignals) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool Interrupted() {
    return stopSignal != 0;
}

int InterruptExitStatus() {
    return stopSignal == 0 ? 0 : 128 + stopSignal;
}

} // namespace cli

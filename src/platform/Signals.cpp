#include "platform/Signals.h"

#include <signal.h>

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t pending = 0;
bool installed = false;

void OnStopSignal(int number) {
    if (pending != 0) {
        // Asked again while the run is being ended: end now.
        std::signal(number, SIG_DFL);
        raise(number);
        return;
    }
    pending = number;
}

}  // namespace

void InstallStopSignals() {
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress returns early and the waiter looks
    // at the pending signal.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int PendingStopSignal() { return pending; }

const char* StopSignalName(int number) {
    if (number == SIGINT) return "SIGINT";
    if (number == SIGTERM) return "SIGTERM";
    return "a signal";
}

}  // namespace platform

// SIGINT and SIGTERM end a run the way leaving the system does: the handler
// only notes the signal, and the machine acts on it where the system waits
// (Machine::CheckStop), so that no table operation is cut in half. A second
// signal of a kind while the first is being acted on ends the process at
// once, as without a handler.
#pragma once

namespace platform {

// Installs the handlers for SIGINT and SIGTERM (once; later calls do nothing).
void InstallStopSignals();
// The first stop signal that arrived, or 0.
int PendingStopSignal();
// "SIGINT", "SIGTERM", or "signal N".
const char* StopSignalName(int signal);

}  // namespace platform

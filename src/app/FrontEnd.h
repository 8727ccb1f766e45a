// The front-end: reads the options, checks what the run will write and the
// run directory, builds the machine of the run (window or headless, clock,
// keyboard, speaker, printer, program runner), installs it, runs the system
// and captures frames.
//
// Ends of a run and their exit status:
// - the system returns: its status, after final.png and the shot are
//   written (2 when one of them cannot be written after all);
// - --max-keys=N: when the system reads a key after the N-th, the run ends
//   with status 3 before that key is acted on (so N keys took effect, and
//   the final frame shows their result);
// - headless, a script that is spent without the system being left: after
//   kIdleKeysToEnd idle keys, status 3 (no frames are written for them);
//   the live keys of --keyboard running out: status 3;
// - SIGINT, SIGTERM: status 130, 143; the window closed: status 0 (while
//   a form or dialogue holds unsaved input at the keyboard, only once the
//   system has asked: see Machine::RequestClose);
// every one of these ends as leaving the system does: the tables are closed
// through the engine and the frames finished, at a moment when the system
// waits (never inside a table operation);
// - --help, --version: their text on stdout, status 0;
// - a bad command line, or an output that cannot be written: a message on
//   stderr and status 2 before anything runs.
#pragma once

namespace app {

// Idle keys (code 0, after the script is spent) a headless run reads before
// it ends with status 3.
constexpr int kIdleKeysToEnd = 200;

// What the front-end runs: the system, and how to close its tables when the
// run is ended from outside (null: nothing to close).
struct SystemEntry {
    int (*run)();
    void (*closeTables)();
};

int RunFrontEnd(int argc, char** argv, const SystemEntry& system);
int RunFrontEnd(int argc, char** argv, int (*systemMain)());

}  // namespace app

// The front-end: reads the options, builds the machine of the run (window or
// headless, clock, keyboard, speaker, printer, program runner), installs it,
// runs the system and captures frames.
//
// Ends of a run and their exit status:
// - the system returns: its status, after final.png and the shot are written;
// - --max-keys=N: when the system reads a key after the N-th, the run ends
//   with status 3 before that key is acted on (so N keys took effect, and the
//   final frame shows their result);
// - the window is closed: status 0, after the final frames are written;
// - a bad command line: usage on stderr, status 2.
#pragma once

namespace app {

int RunFrontEnd(int argc, char** argv, int (*systemMain)());

}  // namespace app

// The system's entry point: runs it to its end and returns the exit status.
// The machine must be installed (platform::TheMachine()).
#pragma once

int SystemMain();

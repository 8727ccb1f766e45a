// The system's entry point: runs it to its end and returns the exit status.
// The machine must be installed (platform::TheMachine()).
#pragma once

int SystemMain();
// Closes every table the system has open, through the engine, as leaving the
// system does; for a run ended from outside (a signal, the window closed).
void SystemCloseTables();

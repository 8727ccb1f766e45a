// The calendar accessory: the separate program "calendar.com", run in a
// framed window on the system's own screen.
#pragma once

// Saves the cursor, opens the calendar window, runs the program and waits for
// it, closes the window (giving back the screen) and restores the cursor. A
// program that cannot be started is not reported.
void RunCalendar();

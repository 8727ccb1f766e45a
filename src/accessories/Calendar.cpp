/*
 * Passes the calendar's program name and window rectangle to RunAccessoryProgram.
 */
#include "accessories/Calendar.h"

#include "screen/Keyboard.h"

void RunCalendar() { RunAccessoryProgram("calendar.com", 120, 118, 400, 196); }

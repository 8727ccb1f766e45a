// The program's entry into the system: start-up, the menu loop and teardown.
#pragma once

#include <cstddef>

// Runs the system; returns the exit status: 0 after a normal end, 1 when the
// engine or graphics cannot be started or the engine cannot be shut down.
int MarketMain();

// Today's date of the run's clock: "1994年05月03日  星期二". buffer holds at
// least kDateTextSize bytes.
constexpr std::size_t kDateTextSize = 32;
void DateText(char* buffer);
// The same for a given civil date (tests).
void DateTextFor(int year, int month, int day, char* buffer);

// The menu tree of the system, built once by start-up.
struct MenuTree;
MenuTree* MenuTreeBuild();
struct Menu;
Menu* MenuTreeBar(MenuTree* tree);
void MenuTreeDelete(MenuTree* tree);

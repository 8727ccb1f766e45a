/*
 * Forwards the system's run and its table closing to MarketMain and EngineExit.
 */
#include "app/System.h"

#include "market/Startup.h"
#include "store/Engine.h"

int SystemMain() { return MarketMain(); }

void SystemCloseTables() { EngineExit(); }

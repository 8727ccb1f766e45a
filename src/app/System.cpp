#include "app/System.h"

#include "market/Startup.h"

int SystemMain() { return MarketMain(); }

// The two query entries of the menu, run through the market action pattern.
#pragma once

struct MarketModule;

// "3.市场万能查询": the universal query on the market table.
void FreeQueryAction(MarketModule& module);
// "2.市场条件查询": a stored query picked by name from SEACOND, rerun.
void StoredQueryAction(MarketModule& module);

// A large market table for measuring: the structure of the installed MARKET
// table with synthetic records whose values are spread the way a trading
// firm's market intelligence is (500 goods in six classes, prices drifting
// over ten years, 24 cities, the installed code values), written through the
// engine operations, and the GOODS table of those 500 goods that the
// records' picked and derived fields refer to.
//
// The records are a pure function of (count, seed): the same pair always
// gives the same table, byte for byte in every field. Keys (field 1) are
// unique and ascending, and so are the report dates (field 2), so the table
// is in the order the installed one is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/Engine.h"

namespace gendata {

struct TableField {
    const char* name;
    const char* type;
};

// The installed MARKET structure, in field order.
const std::vector<TableField>& MarketFields();
// The most records a table of the MARKET structure holds, and the bytes
// of one record.
std::uint64_t MarketCapacity();
int MarketRecordSize();
// The installed GOODS structure, the table MARKET's GOODS field picks from.
const std::vector<TableField>& GoodsFields();

struct GenerateOptions {
    std::int64_t records = 1000000;
    std::uint64_t seed = 1;
    // The report dates run over this many whole years ending 1996-12-31.
    int years = 10;
    // Called now and then with the number of records written so far.
    std::function<void(std::int64_t)> progress;
};

// The goods catalogue the records draw from, with what the GOODS table holds
// of each (all texts GB2312).
struct Goods {
    std::string number;  // GDNO: class letters, kind and model
    std::string name;
    std::string spec;
    std::string unit;
    std::string goodsClass;
    std::string origin;
    double price;  // in the middle of the date range
    double drift;  // per year
};
const std::vector<Goods>& GoodsCatalogue();

// Creates (replacing any table of that name) and fills the table. The engine
// must be initialised. Returns 0 or the first engine error.
ErrorCode GenerateMarket(const char* tableName, const GenerateOptions& options);

// Creates (replacing any table of that name) the GOODS table of the
// catalogue: every goods once, in name order, with the number, spec, unit,
// class and origin the market records carry and its middle price, so that
// the market's picked (G) and derived (X) fields find their row in it. The
// same for every count and seed.
ErrorCode GenerateGoods(const char* tableName);

}  // namespace gendata

// A large market table for measuring: the structure of the installed MARKET
// table with synthetic records whose values are spread the way a trading
// firm's market intelligence is (500 goods in six classes, prices drifting
// over ten years, 24 cities, the installed code values), written through the
// engine operations.
//
// The records are a pure function of (count, seed): the same pair always
// gives the same table, byte for byte in every field. Keys (field 1) are
// unique and ascending, and so are the report dates (field 2), so the table
// is in the order the installed one is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/Engine.h"

namespace gendata {

struct MarketField {
    const char* name;
    const char* type;
};

// The installed MARKET structure, in field order.
const std::vector<MarketField>& MarketFields();

struct GenerateOptions {
    std::int64_t records = 1000000;
    std::uint64_t seed = 1;
    // The report dates run over this many whole years ending 1996-12-31.
    int years = 10;
};

// The goods catalogue the records draw from: name, spec, unit, origin.
struct Goods {
    std::string name;  // GB2312
    std::string spec;
    std::string unit;
    std::string origin;
    double price;  // in the middle of the date range
    double drift;  // per year
};
const std::vector<Goods>& GoodsCatalogue();

// Creates (replacing any table of that name) and fills the table. The engine
// must be initialised. Returns 0 or the first engine error.
ErrorCode GenerateMarket(const char* tableName, const GenerateOptions& options);

}  // namespace gendata

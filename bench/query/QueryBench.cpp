// Figures for the query's scan: the real RunScan on a large market table
// from gendata, with a text condition, a number range and a date range
// selecting about a tenth of the records into TMPTABLE; beside it sqlite3
// doing the same selection into a table (CREATE TABLE ... AS SELECT) on the
// same records, and a bare loop doing it over the records held in memory.
// Prints figures; asserts nothing. Runs in a scratch directory under /tmp.
//
// usage: query_bench [RECORDS] [RUNS]   (defaults 1000000 and 3; each
// figure is the best of RUNS)
//
// No Chinese literals here (this file is not compiled to GB2312): the
// condition texts are written as their GB2312 bytes.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MarketGenerator.h"
#include "platform/Machine.h"
#include "platform/paradox/Schema.h"
#include "query/Condition.h"
#include "query/QueryContext.h"
#include "screen/Screen.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace {

using bench::Check;
using bench::Clock;
using bench::CountRows;
using bench::Exec;
using bench::Since;
using bench::ToUtf8;

// The selection, in the conditions' own syntax and as plain values.
constexpr const char* kGoodsInput =
    "\xBB\xFA|\xC6\xF7&#\xB5\xE7";  // 机|器&#电: (机 or 器) and not 电
constexpr const char* kPriceInput = ">=200&<=4000";
constexpr const char* kFromText = "1990.01.01";
constexpr const char* kToText = "1996.12.31";
constexpr const char *kMachine = "\xBB\xFA", *kVessel = "\xC6\xF7", *kElectric = "\xB5\xE7";
// The same in UTF-8 for sqlite3.
constexpr const char *kMachineUtf8 = "\xE6\x9C\xBA", *kVesselUtf8 = "\xE5\x99\xA8",
                     *kElectricUtf8 = "\xE7\x94\xB5";
constexpr double kPriceLow = 200, kPriceHigh = 4000;

// MARKET fields (from 1) of the conditions and the shown columns.
constexpr int kRptDate = 2, kGoods = 3, kCompany = 4, kPrice = 5, kArea = 11;

// One market record as the bare loop holds it.
struct Row {
    std::int32_t date;
    char goods[17];
    char company[19];
    double price;
    char area[5];
};

std::vector<Row> ReadRows(const char* table) {
    TableHandle t = 0;
    RecordHandle r = 0;
    Check(TableOpen(table, &t, 0, 0), "TableOpen");
    Check(RecordBufferOpen(t, &r), "RecordBufferOpen");
    std::vector<Row> rows;
    std::int32_t count = 0;
    RecordCount(t, &count);
    rows.reserve(static_cast<std::size_t>(count));
    for (ErrorCode e = RecordFirst(t); e == 0; e = RecordNext(t)) {
        Row row{};
        RecordGet(t, r);
        GetDate(r, kRptDate, &row.date);
        GetAlpha(r, kGoods, sizeof row.goods, row.goods);
        GetAlpha(r, kCompany, sizeof row.company, row.company);
        GetDouble(r, kPrice, &row.price);
        GetAlpha(r, kArea, sizeof row.area, row.area);
        rows.push_back(row);
    }
    RecordBufferClose(r);
    TableClose(t);
    return rows;
}

// The market records laid out as the table stores them: records of the
// table's own size, the five fields the query reads at their offsets in
// their stored encodings (the other fields left zero: the bytes a loop
// streams through are the same).
struct RawRecords {
    std::size_t size = 0;
    std::size_t date = 0, goods = 0, company = 0, price = 0, area = 0;
    std::vector<std::uint8_t> bytes;
};

RawRecords LayOut(const char* table, const std::vector<Row>& rows) {
    TableHandle t = 0;
    Check(TableOpen(table, &t, 0, 0), "TableOpen");
    int fieldCount = 0;
    Check(FieldCount(t, &fieldCount), "FieldCount");
    std::vector<std::size_t> offsets, widths;
    std::size_t offset = 0;
    for (int f = 1; f <= fieldCount; ++f) {
        char type[8] = {};
        Check(FieldType(t, f, sizeof type, type), "FieldType");
        std::size_t width = 8;  // N and $
        if (type[0] == 'A') width = static_cast<std::size_t>(std::atoi(type + 1));
        if (type[0] == 'D') width = 4;
        if (type[0] == 'S') width = 2;
        offsets.push_back(offset);
        widths.push_back(width);
        offset += width;
    }
    // The bare loop's rows hold these fields whole.
    if (widths[kGoods - 1] + 1 != sizeof(Row::goods) ||
        widths[kCompany - 1] + 1 != sizeof(Row::company) ||
        widths[kArea - 1] + 1 != sizeof(Row::area)) {
        std::fprintf(stderr, "the market table's alpha widths are not the bare loop's\n");
        std::exit(1);
    }
    TableClose(t);
    RawRecords raw;
    raw.size = offset;
    raw.date = offsets[kRptDate - 1];
    raw.goods = offsets[kGoods - 1];
    raw.company = offsets[kCompany - 1];
    raw.price = offsets[kPrice - 1];
    raw.area = offsets[kArea - 1];
    raw.bytes.assign(rows.size() * raw.size, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::uint8_t* r = raw.bytes.data() + i * raw.size;
        platform::paradox::PutDateBytes(r + raw.date, rows[i].date);
        std::memcpy(r + raw.goods, rows[i].goods, std::strlen(rows[i].goods));
        std::memcpy(r + raw.company, rows[i].company, std::strlen(rows[i].company));
        platform::paradox::PutDoubleBytes(r + raw.price, rows[i].price);
        std::memcpy(r + raw.area, rows[i].area, std::strlen(rows[i].area));
    }
    return raw;
}

std::uint32_t Big32(const std::uint8_t* p) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return __builtin_bswap32(u);
}

double StoredDouble(const std::uint8_t* p) {
    std::uint64_t u;
    std::memcpy(&u, p, 8);
    u = __builtin_bswap64(u);
    if (u == 0) return 0;
    u = (u & 0x8000000000000000ull) ? (u & ~0x8000000000000000ull) : ~u;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// An alpha field of `width` bytes as a C string (a full field has no NUL).
void StoredAlpha(const std::uint8_t* p, std::size_t width, char* out) {
    std::memcpy(out, p, width);
    out[width] = '\0';
}

std::int32_t Day(const char* text) {
    std::int32_t day = 0;
    Check(DateEncode(std::atoi(text + 5), std::atoi(text + 8), std::atoi(text), &day),
          "DateEncode");
    return day;
}

// The query as the universal query leaves it before the scan: rows on
// RPTDATE, GOODS and PRICE, set with the inputs above; RPTDATE, GOODS,
// COMPANY, PRICE and AREA shown.
void PrepareQuery(QueryContext& query) {
    for (int f : {kRptDate, kGoods, kPrice}) {
        query.conditionFlags[f - 1] = '1';
        ++query.conditionCount;
    }
    for (int f : {kRptDate, kGoods, kCompany, kPrice, kArea}) {
        query.displayFlags[f - 1] = '1';
        ++query.displayCount;
    }
    Check(query.CreateConditions(), "CreateConditions");
    auto* date = static_cast<DateCondition*>(query.conditions[0]);
    std::snprintf(date->fromText, sizeof date->fromText, "%s", kFromText);
    std::snprintf(date->toText, sizeof date->toText, "%s", kToText);
    auto* goods = static_cast<TextCondition*>(query.conditions[1]);
    std::snprintf(goods->input, sizeof goods->input, "%s", kGoodsInput);
    auto* price = static_cast<NumberCondition*>(query.conditions[2]);
    std::snprintf(price->input, sizeof price->input, "%s", kPriceInput);
    for (int k = 0; k < 3; ++k) query.conditions[k]->isSet = 1;
}

std::int32_t TmpTableCount() {
    TableHandle t = 0;
    std::int32_t count = 0;
    Check(TableOpen("TMPTABLE", &t, 0, 0), "TableOpen TMPTABLE");
    RecordCount(t, &count);
    TableClose(t);
    return count;
}

void LoadSqlite(sqlite3* db, const std::vector<Row>& rows) {
    Exec(db,
         "CREATE TABLE market (rptdate INTEGER, goods TEXT, company TEXT, price REAL, area TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO market VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Row& row : rows) {
        const std::string goods = ToUtf8(row.goods), company = ToUtf8(row.company),
                          area = ToUtf8(row.area);
        sqlite3_bind_int(insert, 1, row.date);
        sqlite3_bind_text(insert, 2, goods.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 4, row.price);
        sqlite3_bind_text(insert, 5, area.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bench::ScratchRun scratch(MARKET_RUN_DIR, "query_bench");
    const char* market = TableName(kTableMarket);

    std::printf("query_bench: %ld records of the market table, best of %d runs\n", records, runs);
    auto start = Clock::now();
    gendata::GenerateOptions options;
    options.records = records;
    Check(gendata::GenerateMarket(market, options), "GenerateMarket");
    std::printf("  setup: gendata wrote %s in %.2f s\n", market, Since(start));

    // The query on the market table, opened the way the universal query opens it.
    QueryContext query(kTableMarket);
    start = Clock::now();
    Check(TableContextOpen(&query), "TableContextOpen");
    const double openSeconds = Since(start);
    PrepareQuery(query);

    double scanSeconds = 1e9;
    std::int32_t selected = 0;
    for (int run = 0; run < runs; ++run) {
        Check(query.CreateQueryTable(), "CreateQueryTable");
        start = Clock::now();
        Check(query.RunScan(), "RunScan");
        scanSeconds = std::min(scanSeconds, Since(start));
        selected = TmpTableCount();
    }
    // The same scan when no record qualifies: the reading and testing alone.
    double readSeconds = 1e9;
    {
        auto* date = static_cast<DateCondition*>(query.conditions[0]);
        std::snprintf(date->fromText, sizeof date->fromText, "2100.01.01");
        std::snprintf(date->toText, sizeof date->toText, "2100.01.01");
        for (int run = 0; run < runs; ++run) {
            Check(query.CreateQueryTable(), "CreateQueryTable");
            start = Clock::now();
            Check(query.RunScan(), "RunScan");
            readSeconds = std::min(readSeconds, Since(start));
        }
    }
    Check(query.DeleteQueryTable(), "DeleteQueryTable");
    Check(TableContextClose(&query), "TableContextClose");

    // The bare loop: the same selection over the records held in memory.
    const std::vector<Row> rows = ReadRows(market);
    const std::int32_t from = Day("1990-01-01"), to = Day("1996-12-31");
    double bareSeconds = 1e9;
    std::size_t bareSelected = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<Row> result;
        start = Clock::now();
        for (const Row& row : rows) {
            if (row.date < from || row.date > to) continue;
            const bool text = (std::strstr(row.goods, kMachine) != nullptr ||
                               std::strstr(row.goods, kVessel) != nullptr) &&
                              std::strstr(row.goods, kElectric) == nullptr;
            if (!text || row.price < kPriceLow || row.price > kPriceHigh) continue;
            result.push_back(row);
        }
        bareSeconds = std::min(bareSeconds, Since(start));
        bareSelected = result.size();
    }

    // The same bare loop over the records as the table lays them out,
    // decoding the fields from their stored bytes.
    const RawRecords raw = LayOut(market, rows);
    double rawSeconds = 1e9;
    std::size_t rawSelected = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<Row> result;
        start = Clock::now();
        const std::size_t count = raw.bytes.size() / raw.size;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* r = raw.bytes.data() + i * raw.size;
            const std::uint32_t stored = Big32(r + raw.date);
            if (stored == 0) continue;  // blank
            const auto date = static_cast<std::int32_t>(stored ^ 0x80000000u);
            if (date < from || date > to) continue;
            Row row{};
            StoredAlpha(r + raw.goods, sizeof row.goods - 1, row.goods);
            const bool text = (std::strstr(row.goods, kMachine) != nullptr ||
                               std::strstr(row.goods, kVessel) != nullptr) &&
                              std::strstr(row.goods, kElectric) == nullptr;
            if (!text) continue;
            row.price = StoredDouble(r + raw.price);
            if (row.price < kPriceLow || row.price > kPriceHigh) continue;
            row.date = date;
            StoredAlpha(r + raw.company, sizeof row.company - 1, row.company);
            StoredAlpha(r + raw.area, sizeof row.area - 1, row.area);
            result.push_back(row);
        }
        rawSeconds = std::min(rawSeconds, Since(start));
        rawSelected = result.size();
    }

    // The engine's share of the scan's writing: as many records of the
    // result's structure appended to a fresh table, and the table closed.
    double appendSeconds = 1e9, closeSeconds = 1e9;
    {
        const char* names[] = {"RPTDATE", "GOODS", "COMPANY", "PRICE", "AREA"};
        const char* types[] = {"D", "A16", "A18", "$", "A4"};
        for (int run = 0; run < runs; ++run) {
            TableDelete("WRITES");
            Check(TableCreate("WRITES", 5, names, types), "TableCreate");
            TableHandle t = 0;
            RecordHandle r = 0;
            Check(TableOpen("WRITES", &t, 0, 0), "TableOpen");
            Check(RecordBufferOpen(t, &r), "RecordBufferOpen");
            start = Clock::now();
            for (std::int32_t i = 0; i < selected; ++i) {
                const Row& row = rows[static_cast<std::size_t>(i)];
                PutDate(r, 1, row.date);
                PutAlpha(r, 2, row.goods);
                PutAlpha(r, 3, row.company);
                PutDouble(r, 4, row.price);
                PutAlpha(r, 5, row.area);
                Check(RecordAppend(t, r), "RecordAppend");
            }
            appendSeconds = std::min(appendSeconds, Since(start));
            RecordBufferClose(r);
            start = Clock::now();
            Check(TableClose(t), "TableClose");
            closeSeconds = std::min(closeSeconds, Since(start));
        }
        TableDelete("WRITES");
    }

    // sqlite3 on the same records (UTF-8 text, dates as the same day numbers).
    sqlite3* db = bench::OpenSqlite("bench.sqlite");
    LoadSqlite(db, rows);
    char select[1024];
    std::snprintf(
        select, sizeof select,
        "CREATE TABLE result AS SELECT rptdate, goods, company, price, area FROM market "
        "WHERE rptdate BETWEEN %d AND %d "
        "AND (instr(goods, '%s') > 0 OR instr(goods, '%s') > 0) AND instr(goods, '%s') = 0 "
        "AND price BETWEEN %g AND %g",
        from, to, kMachineUtf8, kVesselUtf8, kElectricUtf8, kPriceLow, kPriceHigh);
    double sqliteSeconds = 1e9;
    std::int64_t sqliteSelected = 0;
    for (int run = 0; run < runs; ++run) {
        Exec(db, "DROP TABLE IF EXISTS result");
        start = Clock::now();
        Exec(db, select);
        sqliteSeconds = std::min(sqliteSeconds, Since(start));
        sqliteSelected = CountRows(db, "result");
    }
    sqlite3_close(db);

    // What the wheel would cost drawn as text, each glyph read from "DOT".
    const int turns = 20000;
    start = Clock::now();
    for (int i = 0; i < turns; ++i) DrawTextOpaque(328, 116, "\xA6\xBC", 12, 7);
    const double wheelAsText = Since(start) / turns * (static_cast<double>(records) / 2);

    std::printf("  TableContextOpen of the market table:       %8.3f s\n", openSeconds);
    std::printf("  RunScan into TMPTABLE (%d of %ld selected): %8.3f s\n", selected, records,
                scanSeconds);
    std::printf("    the same scan selecting nothing:          %8.3f s\n", readSeconds);
    std::printf(
        "    the engine alone appending as many records: %8.3f s, closing the table %.3f s\n",
        appendSeconds, closeSeconds);
    std::printf("  sqlite3 CREATE TABLE AS SELECT (%lld):       %8.3f s\n",
                static_cast<long long>(sqliteSelected), sqliteSeconds);
    std::printf("  bare loop over the records in memory (%zu): %8.3f s\n", bareSelected,
                bareSeconds);
    std::printf("    over %zu-byte records as the table lays them out (%zu): %8.3f s\n", raw.size,
                rawSelected, rawSeconds);
    std::printf(
        "  ratios: RunScan / sqlite3 %.2f, RunScan / bare loop %.1f, over the stored records "
        "%.1f\n",
        scanSeconds / sqliteSeconds, scanSeconds / bareSeconds, scanSeconds / rawSeconds);
    std::printf("  (the wheel drawn as text, a glyph file read a turn, would add %.2f s)\n",
                wheelAsText);
    if (selected != static_cast<std::int32_t>(bareSelected) || rawSelected != bareSelected ||
        sqliteSelected != static_cast<std::int64_t>(bareSelected)) {
        std::printf("  WARNING: the three selections differ\n");
    }

    return 0;
}

// Figures for the statistics on a large market table from gendata, beside
// sqlite3 on the same records in the same run:
//   (a) Compute grouped by GOODS (500 distinct values, through the goods
//       table) and by COMPANY (a plain text field), one value field, from
//       a TMPTABLE holding every record, against sqlite3's
//       SELECT g, sum(v) FROM market GROUP BY g;
//   (b) the whole statistics run: every record selected into TMPTABLE by
//       the query's scan, Compute and RLTTABLE, against sqlite3 copying the
//       table (CREATE TABLE AS SELECT *) and grouping the copy into a table.
// Also the time of one scan of TMPTABLE reading what the grouping reads:
// the computation as it was, one such scan a row, took that times the rows.
// Prints figures; asserts nothing. Runs in a scratch directory under /tmp.
//
// usage: stats_bench [RECORDS] [RUNS]   (defaults 1000000 and 3; each
// figure is the best of RUNS)
//
// No Chinese literals here (this file is not compiled to GB2312).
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
#include "stats/Statistics.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace {

using bench::Check;
using bench::Clock;
using bench::CountRows;
using bench::Exec;
using bench::Since;
using bench::ToUtf8;

// MARKET fields (from 1).
constexpr int kRptDate = 2, kGoods = 3, kCompany = 4, kAmount = 10;

// Every field of every market record into sqlite3's table market (texts in
// UTF-8, dates as the engine's day numbers).
void LoadSqlite(sqlite3* db, const char* table) {
    TableHandle t = 0;
    RecordHandle r = 0;
    Check(TableOpen(table, &t, 0, 0), "TableOpen");
    Check(RecordBufferOpen(t, &r), "RecordBufferOpen");
    int fields = 0;
    Check(FieldCount(t, &fields), "FieldCount");
    std::vector<char> types(static_cast<std::size_t>(fields) + 1);
    std::string create = "CREATE TABLE market (", insert = "INSERT INTO market VALUES (";
    for (int f = 1; f <= fields; ++f) {
        char name[32] = {}, type[8] = {};
        FieldName(t, f, sizeof name, name);
        FieldType(t, f, sizeof type, type);
        types[static_cast<std::size_t>(f)] = type[0];
        const char* column = type[0] == 'A'                     ? " TEXT"
                             : type[0] == 'N' || type[0] == '$' ? " REAL"
                                                                : " INTEGER";
        create += std::string(f > 1 ? ", " : "") + name + column;
        insert += f > 1 ? ", ?" : "?";
    }
    Exec(db, (create + ")").c_str());
    Exec(db, "BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
    for (ErrorCode e = RecordFirst(t); e == 0; e = RecordNext(t)) {
        RecordGet(t, r);
        for (int f = 1; f <= fields; ++f) {
            switch (types[static_cast<std::size_t>(f)]) {
                case 'A': {
                    char text[256] = {};
                    GetAlpha(r, f, sizeof text, text);
                    const std::string utf8 = ToUtf8(text);
                    sqlite3_bind_text(statement, f, utf8.c_str(), -1, SQLITE_TRANSIENT);
                    break;
                }
                case 'N':
                case '$': {
                    double value = 0;
                    GetDouble(r, f, &value);
                    sqlite3_bind_double(statement, f, value);
                    break;
                }
                case 'D': {
                    std::int32_t value = 0;
                    GetDate(r, f, &value);
                    sqlite3_bind_int(statement, f, value);
                    break;
                }
                default: {
                    std::int16_t value = 0;
                    GetShort(r, f, &value);
                    sqlite3_bind_int(statement, f, value);
                    break;
                }
            }
        }
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    Exec(db, "COMMIT");
    RecordBufferClose(r);
    TableClose(t);
}

// Runs a query and steps through its rows; their number.
long StepAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n  in %s\n", sqlite3_errmsg(db), sql);
        std::exit(1);
    }
    long rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_finalize(statement);
    return rows;
}

// The statistics as the dialogue leaves it: grouped by `group`, AMOUNT
// summed over a range that holds every record, no comparison.
void Prepare(Statistics& s, int group) {
    s.groupField = static_cast<std::int16_t>(group);
    s.valueFields[0] = kAmount;
    s.extraValues = 0;
    s.CollectDateFields();
    s.dateField = kRptDate;
    s.periodKind = kYear;
    s.compareKind = kNoPeriod;
    Check(DateEncode(1, 1, 1900, &s.current[0].start), "DateEncode");
    Check(DateEncode(1, 1, 2100, &s.current[0].end), "DateEncode");
    s.resultFieldCount = 3;
}

struct Timing {
    double seconds = 1e9;
    int rows = 0;
};

// (a): Compute alone, TMPTABLE a fresh copy of the market table each run.
Timing TimeCompute(const char* market, int group, int runs) {
    Timing timing;
    for (int run = 0; run < runs; ++run) {
        Statistics s(kTableMarket);
        Check(TableContextOpen(&s), "TableContextOpen");
        Prepare(s, group);
        Check(TableCopy(market, "TMPTABLE"), "TableCopy");
        s.resultState = 1;
        const auto start = Clock::now();
        Check(s.Compute(), "Compute");
        timing.seconds = std::min(timing.seconds, Since(start));
        timing.rows = s.rowCount;
        Check(TableDelete("RLTTABLE"), "TableDelete RLTTABLE");
        Check(TableContextClose(&s), "TableContextClose");
    }
    return timing;
}

// (b): the selection of every record into TMPTABLE, Compute and RLTTABLE.
Timing TimeWholeRun(int group, int runs) {
    Timing timing;
    for (int run = 0; run < runs; ++run) {
        Statistics s(kTableMarket);
        const auto start = Clock::now();
        Check(TableContextOpen(&s), "TableContextOpen");
        Prepare(s, group);
        s.DisplayAllFields();
        Check(s.CreateQueryTable(), "CreateQueryTable");
        Check(s.RunScan(), "RunScan");
        Check(s.Compute(), "Compute");
        Check(TableContextClose(&s), "TableContextClose");
        timing.seconds = std::min(timing.seconds, Since(start));
        timing.rows = s.rowCount;
        Check(TableDelete("RLTTABLE"), "TableDelete RLTTABLE");
    }
    return timing;
}

// One scan of a market table reading what a text grouping reads of every
// record: the grouping value, the date and the value.
double TimeOneScan(const char* table, int group) {
    TableHandle t = 0;
    RecordHandle r = 0;
    Check(TableOpen(table, &t, 0, 0), "TableOpen");
    Check(RecordBufferOpen(t, &r), "RecordBufferOpen");
    const auto start = Clock::now();
    double sum = 0;
    for (ErrorCode e = RecordFirst(t); e == 0; e = RecordNext(t)) {
        char key[128];
        std::int32_t date = 0;
        double value = 0;
        RecordGet(t, r);
        GetAlpha(r, group, sizeof key, key);
        GetDate(r, kRptDate, &date);
        GetDouble(r, kAmount, &value);
        if (key[0] != 0 && date > 0) sum += value;
    }
    const double seconds = Since(start);
    RecordBufferClose(r);
    TableClose(t);
    return sum != 0 ? seconds : seconds;
}

double TimeSqlite(sqlite3* db, const char* sql, int runs, long* rows) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        *rows = StepAll(db, sql);
        best = std::min(best, Since(start));
    }
    return best;
}

double TimeSqliteWholeRun(sqlite3* db, const char* group, int runs, long* rows) {
    const std::string copy = "CREATE TABLE tmptable AS SELECT * FROM market";
    const std::string grouped = std::string("CREATE TABLE rlttable AS SELECT ") + group +
                                ", sum(AMOUNT) FROM tmptable GROUP BY " + group;
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        Exec(db, "DROP TABLE IF EXISTS tmptable");
        Exec(db, "DROP TABLE IF EXISTS rlttable");
        const auto start = Clock::now();
        Exec(db, copy.c_str());
        Exec(db, grouped.c_str());
        Exec(db, "DROP TABLE tmptable");
        best = std::min(best, Since(start));
        *rows = CountRows(db, "rlttable");
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bench::ScratchRun scratch(MARKET_RUN_DIR, "stats_bench");
    const char* market = TableName(kTableMarket);

    std::printf("stats_bench: %ld records of the market table, best of %d runs\n", records, runs);
    auto start = Clock::now();
    gendata::GenerateOptions options;
    options.records = records;
    Check(gendata::GenerateMarket(market, options), "GenerateMarket");
    Check(gendata::GenerateGoods(TableName(kTableGoods)), "GenerateGoods");
    std::printf("  setup: gendata wrote %s and its goods in %.2f s\n", market, Since(start));

    const Timing byGoods = TimeCompute(market, kGoods, runs);
    const Timing byCompany = TimeCompute(market, kCompany, runs);
    const double scan = TimeOneScan(market, kGoods);
    const Timing wholeGoods = TimeWholeRun(kGoods, runs);

    sqlite3* db = bench::OpenSqlite("bench.sqlite");
    start = Clock::now();
    LoadSqlite(db, market);
    std::printf("  setup: sqlite3 loaded the same records in %.2f s\n", Since(start));
    long sqliteGoods = 0, sqliteCompany = 0, sqliteWhole = 0;
    const double goodsSql =
        TimeSqlite(db, "SELECT GOODS, sum(AMOUNT) FROM market GROUP BY GOODS", runs, &sqliteGoods);
    const double companySql = TimeSqlite(
        db, "SELECT COMPANY, sum(AMOUNT) FROM market GROUP BY COMPANY", runs, &sqliteCompany);
    const double wholeSql = TimeSqliteWholeRun(db, "GOODS", runs, &sqliteWhole);
    sqlite3_close(db);

    std::printf("  (a) Compute by GOODS (%d rows):              %8.3f s\n", byGoods.rows,
                byGoods.seconds);
    std::printf("      sqlite3 GROUP BY GOODS (%ld rows):       %8.3f s   ratio %.2f\n",
                sqliteGoods, goodsSql, byGoods.seconds / goodsSql);
    std::printf("      Compute by COMPANY (%d rows):           %8.3f s\n", byCompany.rows,
                byCompany.seconds);
    std::printf("      sqlite3 GROUP BY COMPANY (%ld rows):    %8.3f s   ratio %.2f\n",
                sqliteCompany, companySql, byCompany.seconds / companySql);
    std::printf("  (b) whole run by GOODS: selection, Compute, RLTTABLE: %8.3f s\n",
                wholeGoods.seconds);
    std::printf("      sqlite3 copy, GROUP BY into a table (%ld rows): %8.3f s   ratio %.2f\n",
                sqliteWhole, wholeSql, wholeGoods.seconds / wholeSql);
    std::printf("  one scan of the records reading key, date and value: %8.3f s\n", scan);
    std::printf("  (a scan a row, %d rows by GOODS, would take about %.0f s)\n", byGoods.rows,
                scan * byGoods.rows);
    if (byGoods.rows != sqliteGoods || byCompany.rows > sqliteCompany ||
        wholeGoods.rows != sqliteWhole) {
        std::printf("  WARNING: the row counts differ from sqlite3's groups\n");
    }

    return 0;
}

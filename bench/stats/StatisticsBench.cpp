// Figures for the statistics on a large market table from gendata, beside
// sqlite3 on the same records in the same run:
//   (a) Compute grouped by GOODS (500 distinct values, through the goods
//       table) and by COMPANY (a plain text field), one value field, from
//       a TMPTABLE holding every record, against sqlite3's
//       SELECT g, sum(v) FROM market GROUP BY g;
//   (b) the whole statistics run: every record selected into TMPTABLE by
//       the query's scan, Compute and RLTTABLE, against sqlite3 copying the
//       table (CREATE TABLE AS SELECT *) and grouping the copy into a table;
//   (c) end to end: the real program (market, headless, no waiting) playing
//       a keystroke script of the demonstration's statistics (the regions'
//       quantities and amounts of 1995 against 1994: selection, Compute,
//       RLTTABLE, the results menu left), its time less that of a run that
//       only starts and leaves, and its peak resident memory beside the
//       market file's size; beside a sqlite3 process grouping the same
//       records by region with the same two years' conditions, its time and
//       peak memory; and the demonstration's free query (every date, goods
//       of two words, any price) beside a sqlite3 process selecting the
//       same rows.
// Also the time of one scan of TMPTABLE reading what the grouping reads:
// the computation as it was, one such scan a row, took that times the rows.
// Prints figures; asserts nothing. Runs in a scratch directory under /tmp.
//
// usage: stats_bench [RECORDS] [RUNS]   (defaults 1000000 and 3; each
//                                       figure is the best of RUNS)
//        stats_bench --end-to-end [RECORDS] [RUNS]
//                                       only (c), for tables too large for
//                                       the in-process figures: run by hand
//                                       with 8781690 (the most records a
//                                       market table holds)
//
// No Chinese literals here (this file is not compiled to GB2312).
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

using bench::ProcessRun;

// The programs of (c) with their output in child.out and child.err.
bench::Launcher launcher;

ProcessRun RunProcess(const std::vector<std::string>& arguments) {
    return launcher.Run(arguments, "/dev/null", "child.out", "child.err");
}

// The best time of runs (and the largest peak memory of them).
ProcessRun BestOf(const std::vector<std::string>& arguments, int runs) {
    ProcessRun best;
    best.seconds = 1e9;
    for (int run = 0; run < runs; ++run) {
        const ProcessRun r = RunProcess(arguments);
        if (r.status != 0) {
            std::fprintf(stderr, "%s ended with status %d\n", arguments[0].c_str(), r.status);
            std::exit(1);
        }
        best.seconds = std::min(best.seconds, r.seconds);
        best.peakKb = std::max(best.peakKb, r.peakKb);
        best.status = 0;
    }
    return best;
}

// The keystroke script MAKETDOC.TUR of the run directory, compiled from
// readable source.
void Script(const std::string& source) {
    {
        std::ofstream out("bench-script.txt");
        out << source << "\n";
    }
    const ProcessRun compiled = RunProcess({TURTOOL_PATH, "compile", "bench-script.txt", "MAKETDOC.TUR"});
    if (compiled.status != 0) {
        std::fprintf(stderr, "turtool could not compile the script\n");
        std::exit(1);
    }
}

// The sqlite3 side of (c), in a process of its own: the benchmark itself
// started with --sqlite-child DATABASE SQL steps through the query's rows.
int SqliteChild(const char* database, const char* sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    const long rows = StepAll(db, sql);
    sqlite3_close(db);
    std::printf("%ld\n", rows);
    return 0;
}

std::uintmax_t FileBytes(const char* table) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("DATA", error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == std::string(table) + ".DB") return entry.file_size();
    }
    return 0;
}

// (c): the real program against a sqlite3 process, on the records in
// DATA/MARKET and in bench.sqlite.
void EndToEnd(int runs) {
    // The launcher starts the benchmark anew through the file it runs from.
    const std::string self = "/proc/self/exe";
    const std::vector<std::string> market = {MARKET_PATH, "--headless", "--speed=0", "--today=1997-01-02",
                                             "--printer=bench.prn"};
    Script("\"54\"");
    const ProcessRun idle = BestOf(market, runs);
    // The demonstration's statistics: AREA, QTY and AMOUNT, by year, 1995
    // against 1994; then the results menu and the system left.
    Script("\"32\" Down*6 Enter Down Enter Enter Enter End Enter \"1995\" Enter \"y\" \"1994\" Enter \"n\" "
           "Esc Esc \"54\"");
    const ProcessRun statistics = BestOf(market, runs);

    std::int32_t y94 = 0, y95 = 0, y96 = 0;
    Check(DateEncode(1, 1, 1994, &y94), "DateEncode");
    Check(DateEncode(1, 1, 1995, &y95), "DateEncode");
    Check(DateEncode(1, 1, 1996, &y96), "DateEncode");
    const std::string now = "RPTDATE >= " + std::to_string(y95) + " AND RPTDATE < " + std::to_string(y96);
    const std::string before = "RPTDATE >= " + std::to_string(y94) + " AND RPTDATE < " + std::to_string(y95);
    const std::string sql = "SELECT AREA, sum(CASE WHEN " + now + " THEN QTY END), sum(CASE WHEN " + now +
                            " THEN AMOUNT END), sum(CASE WHEN " + before + " THEN QTY END), sum(CASE WHEN " +
                            before + " THEN AMOUNT END) FROM market WHERE RPTDATE >= " + std::to_string(y94) +
                            " AND RPTDATE < " + std::to_string(y96) + " GROUP BY AREA";
    const ProcessRun grouped = BestOf({self, "--sqlite-child", "bench.sqlite", sql}, runs);
    const ProcessRun sqliteIdle = BestOf({self, "--sqlite-child", "bench.sqlite", "SELECT 1"}, runs);

    const double marketMb = static_cast<double>(FileBytes("MARKET")) / (1 << 20);
    const double work = statistics.seconds - idle.seconds;
    const double sqliteWork = grouped.seconds - sqliteIdle.seconds;
    std::printf("  (c) end to end, MARKET.DB %.0f MB:\n", marketMb);
    std::printf("      market, start and leave:                       %8.3f s   peak %6.0f MB\n", idle.seconds,
                idle.peakKb / 1024.0);
    std::printf("      market, the statistics and leave:              %8.3f s   peak %6.0f MB (%.2f x the file)\n",
                statistics.seconds, statistics.peakKb / 1024.0, statistics.peakKb / 1024.0 / marketMb);
    std::printf("      sqlite3 process, open and leave:               %8.3f s   peak %6.0f MB\n",
                sqliteIdle.seconds, sqliteIdle.peakKb / 1024.0);
    std::printf("      sqlite3 process, GROUP BY AREA, 1995 and 1994: %8.3f s   peak %6.0f MB\n",
                grouped.seconds, grouped.peakKb / 1024.0);
    std::printf("      the statistics (less the start):  %8.3f s; sqlite3's GROUP BY (less its start): %8.3f s"
                "   ratio %.2f\n",
                work, sqliteWork, sqliteWork > 0 ? work / sqliteWork : 0.0);
    std::printf("      whole processes: ratio %.2f; peak memory: ratio %.1f\n",
                statistics.seconds / grouped.seconds,
                grouped.peakKb > 0 ? static_cast<double>(statistics.peakKb) / grouped.peakKb : 0.0);

    // The demonstration's free query over every year: RPTDATE, GOODS
    // holding the words for air conditioner or refrigerator (written here as
    // escapes), any PRICE; shown besides COMPANY and AREA; the result menu
    // left without a name.
    Script("\"23\" Enter Down Enter Down*2 Enter Esc \"19800101\" Enter \"19991231\" Enter "
           "\"\u7a7a\u8c03|\u51b0\u7bb1\" Enter \">0\" Enter F5 Down Enter Down*6 Enter Esc Enter "
           "Esc Esc \"54\"");
    const ProcessRun query = BestOf(market, runs);
    const std::string select =
        "SELECT RPTDATE, GOODS, COMPANY, PRICE, AREA FROM market WHERE (instr(GOODS, '\u7a7a\u8c03') > 0 OR "
        "instr(GOODS, '\u51b0\u7bb1') > 0) AND PRICE > 0";
    const ProcessRun selected = BestOf({self, "--sqlite-child", "bench.sqlite", select}, runs);
    std::ifstream rows("child.out");
    long found = 0;
    rows >> found;
    std::printf("      market, the free query (goods of two words) and leave: %8.3f s   peak %6.0f MB\n",
                query.seconds, query.peakKb / 1024.0);
    std::printf("      sqlite3 process, the same SELECT (%ld rows):           %8.3f s   peak %6.0f MB"
                "   ratio %.2f\n",
                found, selected.seconds, selected.peakKb / 1024.0,
                (query.seconds - idle.seconds) / std::max(1e-9, selected.seconds - sqliteIdle.seconds));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--sqlite-child") == 0) return SqliteChild(argv[2], argv[3]);
    launcher.Start();
    const bool endToEndOnly = argc > 1 && std::strcmp(argv[1], "--end-to-end") == 0;
    if (endToEndOnly) {
        --argc;
        ++argv;
    }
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

    if (endToEndOnly) {
        sqlite3* db = bench::OpenSqlite("bench.sqlite");
        start = Clock::now();
        LoadSqlite(db, market);
        sqlite3_close(db);
        std::printf("  setup: sqlite3 loaded the same records in %.2f s\n", Since(start));
        EndToEnd(runs);
        return 0;
    }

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
    Exec(db, "DROP TABLE IF EXISTS rlttable");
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
    EndToEnd(runs);

    return 0;
}

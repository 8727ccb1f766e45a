// Figures for the table engine on the market table (30 fields, 244 bytes a
// record) written by gendata, beside sqlite3 and pxlib on the same data in
// the same run: writing the table, opening it, reading every record, a
// three-condition filter (open included), appending every record to a new
// table beside sqlite3's CREATE TABLE ... AS SELECT, loading it from CSV with
// tableload beside sqlite3's .import (time and peak memory), dumping it, a
// mode-0 search and deleting every tenth record; and dumping a table of as
// many records with a memo field beside pxlib reading it. Ratios are the engine's
// figure over the other's (below 1: the engine is faster or smaller).
// Prints figures; asserts nothing. Runs in a scratch directory under /tmp.
//
// usage: engine_bench [RECORDS] [PXLIB_SECONDS]  (defaults 1000000 and 20:
// pxlib reads are cut off after that many seconds and extrapolated; each
// of its reads walks its block list from the start, so its time grows with
// the square of the position, and the projection is quadratic).
#include <iconv.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}
#include <sqlite3.h>

#include "BenchSupport.h"
#include "MarketGenerator.h"
#include "platform/paradox/Schema.h"
#include "platform/paradox/TableFile.h"
#include "store/Engine.h"

namespace {

using bench::Check;
using bench::Clock;
using bench::Since;

long FileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long>(size);
}

std::string Utf8(const std::string& gb) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    std::string out(gb.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(gb.data());
    std::size_t left = gb.size();
    char* to = out.data();
    std::size_t room = out.size();
    iconv(cd, &in, &left, &to, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

using Run = bench::ProcessRun;

bench::Launcher launcher;

Run Spawn(const std::vector<std::string>& argv, const char* in, const char* out) {
    return launcher.Run(argv, in ? in : "/dev/null", out ? out : "/dev/null");
}

void Header() {
    std::printf("  %-36s %12s %12s %8s %14s %9s\n", "", "engine", "sqlite3", "ratio", "pxlib",
                "ratio");
}

// One line of figures in seconds; a negative peer figure is left out.
void Line(const char* what, double ours, double sqlite, double pxlib = -1,
          bool extrapolated = false) {
    std::printf("  %-36s %10.3f s", what, ours);
    if (sqlite >= 0) {
        std::printf(" %10.3f s %8.2f", sqlite, sqlite > 0 ? ours / sqlite : 0.0);
    } else {
        std::printf(" %12s %8s", "", "");
    }
    if (pxlib >= 0)
        std::printf(" %12.3f%s %9.4f", pxlib, extrapolated ? "*" : " ",
                    pxlib > 0 ? ours / pxlib : 0.0);
    std::printf("\n");
}

// pxlib reads every record, or as many as the budget allows; each record
// goes to visit, which returns false to stop.
template <typename Visit>
void PxlibLoop(double budget, long* seen, double* seconds, Visit&& visit) {
    pxdoc_t* doc = PX_new();
    *seen = 0;
    *seconds = 0;
    if (PX_open_file(doc, "MARKET.DB") == 0) {
        std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
        const long count = PX_get_num_records(doc);
        auto start = Clock::now();
        for (long i = 0; i < count; ++i) {
            if (!PX_get_record(doc, static_cast<int>(i), buffer.data())) break;
            ++*seen;
            if (!visit(buffer.data())) break;
            if ((i & 1023) == 0 && Since(start) > budget) break;
        }
        *seconds = Since(start);
        PX_close(doc);
    }
    PX_delete(doc);
}

double Extrapolated(double seconds, long seen, long all) {
    if (seen >= all || seen == 0) return seconds;
    const double ratio = static_cast<double>(all) / static_cast<double>(seen);
    return seconds * ratio * ratio;
}

std::int32_t Day(int year, int month, int day) {
    std::int32_t date = 0;
    DateEncode(month, day, year, &date);
    return date;
}

// The column list of the market table for sqlite3.
std::string SqliteColumns() {
    std::string columns;
    for (const gendata::TableField& f : gendata::MarketFields()) {
        const char* type = f.type[0] == 'A' || f.type[0] == 'D' ? "TEXT"
                           : f.type[0] == 'S'                   ? "INTEGER"
                                                                : "REAL";
        columns += std::string(columns.empty() ? "" : ", ") + f.name + " " + type;
    }
    return columns;
}

// A table with a memo field (CODE A10, PRICE N, NOTE M20): our writer lays
// out the records, and the .MB is written here as the format keeps it:
// short memos in the record's leader, the others in slots of shared 4 KB
// blocks. Returns false when it cannot be written.
bool WriteMemoTable(long records) {
    using namespace platform::paradox;
    Schema schema;
    schema.fields = {{"CODE", FieldType::Alpha, 10}, {"PRICE", FieldType::Number, 8}, {"NOTE", FieldType::Alpha, 20}};
    schema.Layout();
    const int note = schema.fields[2].offset;
    std::vector<std::uint8_t> mb(4096, 0);  // the header block
    mb[1] = 1;
    auto put32 = [](std::uint8_t* at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::size_t block = 0;  // the shared block being filled (0: none)
    unsigned slot = 64;
    std::size_t used = 0;   // 16-byte units of the block in use
    {
        TableWriter writer(".", "./MEMO.DB", "./MEMO.PX", "MEMO");
        if (writer.Begin(schema, 1, 0) != 0) return false;
        std::vector<std::uint8_t> record(static_cast<std::size_t>(schema.recordSize));
        for (long i = 0; i < records; ++i) {
            std::fill(record.begin(), record.end(), 0);
            char code[24];
            std::snprintf(code, sizeof code, "C%07ld", i % 10000000);
            std::memcpy(record.data(), code, std::strlen(code));
            PutDoubleBytes(&record[10], static_cast<double>(i % 1000) * 0.25);
            std::string memo = "note " + std::to_string(i) + ":";
            memo.resize(5 + static_cast<std::size_t>(i * 37 % 116), 'x');
            const std::uint32_t length = static_cast<std::uint32_t>(memo.size());
            std::memcpy(&record[static_cast<std::size_t>(note)], memo.data(), std::min<std::size_t>(10, memo.size()));
            if (length > 10) {
                const std::size_t units = (length + 15) / 16;
                if (slot == 64 || used + units > 256) {
                    block = mb.size();
                    mb.resize(mb.size() + 4096, 0);
                    mb[block] = 3;
                    mb[block + 1] = 1;
                    slot = 0;
                    used = 21;  // the block's header and its 64 slots
                }
                std::uint8_t* entry = &mb[block + 12 + slot * 5];
                entry[0] = static_cast<std::uint8_t>(used);
                entry[1] = static_cast<std::uint8_t>(units);
                entry[2] = 1;
                entry[4] = static_cast<std::uint8_t>(length - (units - 1) * 16);
                std::memcpy(&mb[block + used * 16], memo.data(), length);
                put32(&record[static_cast<std::size_t>(note) + 10], static_cast<std::uint32_t>(block) | slot);
                ++slot;
                used += units;
            }
            put32(&record[static_cast<std::size_t>(note) + 14], length);
            record[static_cast<std::size_t>(note) + 18] = 1;
            if (writer.Add(record.data()) != 0) return false;
        }
        if (writer.Commit() != 0) return false;
    }
    // The last block ends where its values do, as pxlib's writer leaves it:
    // pxlib 0.6.8 overruns its stack walking the blocks of a .MB whose size
    // is a multiple of 4 KB.
    if (block != 0) mb.resize(block + used * 16);
    if (mb.size() % 4096 == 0) mb.push_back(0);
    // The third field's type becomes Memo (code 0x0C; its width, 20, stays).
    std::fstream db("MEMO.DB", std::ios::in | std::ios::out | std::ios::binary);
    db.seekp(0x78 + 4);
    db.put(0x0C);
    std::ofstream("MEMO.MB", std::ios::binary).write(reinterpret_cast<const char*>(mb.data()),
                                                     static_cast<std::streamsize>(mb.size()));
    return db.good();
}

// tabledump of the memo table beside pxlib reading every record and its
// memo (cut off after the budget and extrapolated, as above).
void MemoDump(long records, double budget) {
    auto start = Clock::now();
    if (!WriteMemoTable(records)) {
        std::printf("  (the memo table could not be written)\n");
        return;
    }
    const double write = Since(start);
    Run dump = Spawn({TABLEDUMP_PATH, "MEMO"}, nullptr, "memo.csv");
    if (dump.status != 0) std::printf("  (tabledump of the memo table failed: %d)\n", dump.status);
    // pxlib warns of the short last block; nothing else goes wrong here.
    pxdoc_t* doc = PX_new2([](pxdoc_t*, int, const char*, void*) {}, nullptr, nullptr, nullptr);
    long seen = 0;
    double seconds = 0;
    std::size_t memoBytes = 0;
    if (PX_open_file(doc, "MEMO.DB") == 0 && PX_set_blob_file(doc, "MEMO.MB") == 0) {
        std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
        const long count = PX_get_num_records(doc);
        start = Clock::now();
        for (long i = 0; i < count; ++i) {
            if (!PX_get_record(doc, static_cast<int>(i), buffer.data())) break;
            int mod = 0, size = 0;
            char* memo = nullptr;
            if (PX_get_data_blob(doc, buffer.data() + 18, 20, &mod, &size, &memo) > 0 && memo) {
                memoBytes += static_cast<std::size_t>(size);
                doc->free(doc, memo);
            }
            ++seen;
            if ((i & 1023) == 0 && Since(start) > budget) break;
        }
        seconds = Since(start);
        PX_close(doc);
    }
    PX_delete(doc);
    std::printf("  a table of %ld records with a memo field (CODE A10, PRICE N, NOTE M20), .MB %.1f MB, "
                "written in %.3f s\n",
                records, FileSize("MEMO.MB") / 1048576.0, write);
    Line("dump it as CSV (tabledump; pxlib reads)", dump.seconds, -1, Extrapolated(seconds, seen, records),
         seen < records);
    // The memos of the CSV (the last cell of each line; they hold no comma
    // or quote), beside what pxlib read.
    std::size_t csvMemoBytes = 0;
    long csvRecords = -1;  // the header row
    {
        std::ifstream csv("memo.csv");
        for (std::string line; std::getline(csv, line); ++csvRecords) {
            if (csvRecords >= 0) csvMemoBytes += line.size() - line.rfind(',') - 1;
        }
    }
    std::printf("    pxlib read %ld records and %zu memo bytes in %.3f s; the CSV (%.1f MB) holds %ld records and %zu\n",
                seen, memoBytes, seconds, FileSize("memo.csv") / 1048576.0, csvRecords, csvMemoBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const double pxlibBudget = argc > 2 ? std::atof(argv[2]) : 20.0;
    const std::string scratch = "/tmp/engine_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    launcher.Start();
    std::printf(
        "engine_bench: %ld records of the market table (30 fields, 244 bytes), sqlite %s, pxlib "
        "%d.%d.%d\n",
        records, sqlite3_libversion(), PX_get_majorversion(), PX_get_minorversion(),
        PX_get_subminorversion());
    std::printf("  * extrapolated from what pxlib read in %.0f s; ratio: engine / other\n",
                pxlibBudget);
    Header();

    // The table, through the engine's appends.
    Check(EngineInit(), "EngineInit");
    gendata::GenerateOptions options;
    options.records = records;
    auto start = Clock::now();
    Check(gendata::GenerateMarket("MARKET", options), "GenerateMarket");
    const double generate = Since(start);
    Line("write the table (gendata's appends)", generate, -1);
    const long tableBytes = FileSize("MARKET.DB");

    // The same data as CSV, into sqlite3 with its own .import (typed
    // columns, so that numbers compare as numbers).
    Run dump = Spawn({TABLEDUMP_PATH, "MARKET"}, nullptr, "market.csv");
    {
        std::ofstream commands("import.sql");
        commands << "CREATE TABLE market(" << SqliteColumns()
                 << ");\n.import --csv --skip 1 market.csv market\n";
    }
    Run import = Spawn({"sqlite3", "market.sqlite"}, "import.sql", nullptr);
    Run load = Spawn({TABLELOAD_PATH, "market.csv", "LOADED"}, nullptr, nullptr);
    Run loadKeyed = Spawn({TABLELOAD_PATH, "--key=1", "market.csv", "KEYED"}, nullptr, nullptr);
    if (dump.status != 0 || import.status != 0 || load.status != 0 || loadKeyed.status != 0) {
        std::printf("  (a tool failed: tabledump %d, sqlite3 %d, tableload %d and %d)\n",
                    dump.status, import.status, load.status, loadKeyed.status);
    }

    // Opening.
    TableHandle table;
    RecordHandle record;
    start = Clock::now();
    Check(TableOpen("MARKET", &table, 0, 0), "TableOpen");
    Check(RecordBufferOpen(table, &record), "RecordBufferOpen");
    const double open = Since(start);
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    start = Clock::now();
    sqlite3_open_v2("market.sqlite", &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db, "SELECT PRICE FROM market", -1, &statement, nullptr);
    const double sqliteOpen = Since(start);
    pxdoc_t* doc = PX_new();
    start = Clock::now();
    PX_open_file(doc, "MARKET.DB");
    const double pxlibOpen = Since(start);
    PX_close(doc);
    PX_delete(doc);
    Line("open", open, sqliteOpen, pxlibOpen);

    // Reading every record (its PRICE).
    start = Clock::now();
    long seen = 0;
    double total = 0;
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
        RecordGet(table, record);
        double price = 0;
        GetDouble(record, 5, &price);
        total += price;
        ++seen;
    }
    const double read = Since(start);
    start = Clock::now();
    double sqliteTotal = 0;
    long sqliteSeen = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        sqliteTotal += sqlite3_column_double(statement, 0);
        ++sqliteSeen;
    }
    const double sqliteRead = Since(start);
    sqlite3_finalize(statement);
    long pxlibSeen = 0;
    double pxlibRead = 0;
    PxlibLoop(pxlibBudget, &pxlibSeen, &pxlibRead, [](const char*) { return true; });
    Line("read every record (its price)", read, sqliteRead,
         Extrapolated(pxlibRead, pxlibSeen, seen), pxlibSeen < seen);
    if (sqliteSeen != seen || sqliteTotal != total) {
        std::printf("    (sqlite3 read %ld records summing %.2f, the engine %ld summing %.2f)\n",
                    sqliteSeen, sqliteTotal, seen, total);
    }

    // A filter of three conditions, opening included: the goods most often
    // quoted, above its middle price, from 1992 on.
    const gendata::Goods& goods = gendata::GoodsCatalogue()[0];
    const double price = goods.price;
    const std::int32_t from = Day(1992, 1, 1);
    Check(TableClose(table), "TableClose");
    start = Clock::now();
    Check(TableOpen("MARKET", &table, 0, 0), "TableOpen");
    Check(RecordBufferOpen(table, &record), "RecordBufferOpen");
    long matches = 0;
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
        RecordGet(table, record);
        char name[17];
        double value = 0;
        std::int32_t day = 0;
        GetAlpha(record, 3, sizeof name, name);
        GetDouble(record, 5, &value);
        GetDate(record, 2, &day);
        if (goods.name == name && value > price && day >= from) ++matches;
    }
    const double filter = Since(start);
    sqlite3_close(db);
    start = Clock::now();
    sqlite3_open_v2("market.sqlite", &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(
        db,
        "SELECT count(*) FROM market WHERE GOODS = ?1 AND PRICE > ?2 AND RPTDATE >= '1992-01-01'",
        -1, &statement, nullptr);
    const std::string goodsText = Utf8(goods.name);
    sqlite3_bind_text(statement, 1, goodsText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(statement, 2, price);
    long sqliteMatches =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    const double sqliteFilter = Since(start);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    long pxlibMatches = 0;
    long pxlibFiltered = 0;
    double pxlibFilter = 0;
    start = Clock::now();
    PxlibLoop(pxlibBudget, &pxlibFiltered, &pxlibFilter, [&](const char* bytes) {
        char name[17] = {};
        std::memcpy(name, bytes + 14, 16);
        // PRICE is big-endian with the sign flipped; RPTDATE likewise.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<std::uint8_t>(bytes[48 + i]);
        bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        std::uint32_t day = 0;
        for (int i = 0; i < 4; ++i) day = (day << 8) | static_cast<std::uint8_t>(bytes[10 + i]);
        if (goods.name == name && value > price &&
            static_cast<std::int32_t>(day ^ 0x80000000u) >= from)
            ++pxlibMatches;
        return true;
    });
    Line("open and filter on 3 conditions", filter, sqliteFilter,
         Extrapolated(pxlibFilter, pxlibFiltered, seen), pxlibFiltered < seen);
    std::printf("    matches: engine %ld, sqlite3 %ld, pxlib %ld of the %ld records it read\n",
                matches, sqliteMatches, pxlibMatches, pxlibFiltered);

    // Every record appended to a new table of the same structure, as the
    // statistics fill TMPTABLE: whole records (RecordBufferCopy) and field
    // by field (a Get and a Put of each), each append logged so that it
    // survives a kill, and the table closed (written anew); beside sqlite3
    // copying its table in one statement.
    const std::vector<gendata::TableField>& fields = gendata::MarketFields();
    std::vector<const char*> names, types;
    for (const gendata::TableField& f : fields) {
        names.push_back(f.name);
        types.push_back(f.type);
    }
    auto copyTable = [&](bool byField, double* appendSeconds, double* closeSeconds) {
        TableDelete("COPY");
        Check(TableCreate("COPY", static_cast<int>(fields.size()), names.data(), types.data()),
              "TableCreate COPY");
        TableHandle copy;
        RecordHandle into;
        Check(TableOpen("COPY", &copy, 0, 0), "TableOpen COPY");
        Check(RecordBufferOpen(copy, &into), "RecordBufferOpen");
        auto begin = Clock::now();
        for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
            Check(RecordGet(table, record), "RecordGet");
            if (!byField) {
                Check(RecordBufferCopy(record, into), "RecordBufferCopy");
            } else {
                RecordBufferEmpty(into);
                for (int f = 1; f <= static_cast<int>(fields.size()); ++f) {
                    int blank = 0;
                    FieldIsBlank(record, f, &blank);
                    if (blank) continue;
                    char text[256];
                    double number = 0;
                    std::int32_t day = 0;
                    std::int16_t small = 0;
                    switch (fields[static_cast<std::size_t>(f - 1)].type[0]) {
                        case 'A':
                            GetAlpha(record, f, sizeof text, text);
                            Check(PutAlpha(into, f, text), "PutAlpha");
                            break;
                        case 'D':
                            GetDate(record, f, &day);
                            Check(PutDate(into, f, day), "PutDate");
                            break;
                        case 'S':
                            GetShort(record, f, &small);
                            Check(PutShort(into, f, small), "PutShort");
                            break;
                        default:
                            GetDouble(record, f, &number);
                            Check(PutDouble(into, f, number), "PutDouble");
                            break;
                    }
                }
            }
            Check(RecordAppend(copy, into), "RecordAppend");
        }
        *appendSeconds = Since(begin);
        begin = Clock::now();
        Check(TableClose(copy), "TableClose COPY");
        *closeSeconds = Since(begin);
        Check(TableDelete("COPY"), "TableDelete COPY");
    };
    double copyAppend = 0, copyClose = 0, fieldAppend = 0, fieldClose = 0;
    copyTable(false, &copyAppend, &copyClose);
    copyTable(true, &fieldAppend, &fieldClose);
    sqlite3_open("market.sqlite", &db);
    start = Clock::now();
    sqlite3_exec(db, "CREATE TABLE copy AS SELECT * FROM market", nullptr, nullptr, nullptr);
    const double sqliteCopy = Since(start);
    sqlite3_exec(db, "DROP TABLE copy", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Line("append every record to a new table", copyAppend + copyClose, sqliteCopy);
    std::printf("    appends %.3f s (%.2f us each), close %.3f s\n", copyAppend,
                copyAppend / static_cast<double>(seen) * 1e6, copyClose);
    Line("  the same, field by field", fieldAppend + fieldClose, sqliteCopy);
    std::printf("    appends %.3f s (%.2f us each), close %.3f s\n", fieldAppend,
                fieldAppend / static_cast<double>(seen) * 1e6, fieldClose);

    // Loading the CSV: time and the peak resident memory of the process.
    const double mb = 1024.0;
    std::printf("  %-36s %10.3f s %10.3f s %8.2f\n", "load the CSV (tableload, .import)",
                load.seconds, import.seconds,
                import.seconds > 0 ? load.seconds / import.seconds : 0.0);
    std::printf(
        "  %-36s %9.1f MB %9.1f MB %8.2f\n", "  peak memory", load.peakKb / mb, import.peakKb / mb,
        import.peakKb > 0 ? static_cast<double>(load.peakKb) / static_cast<double>(import.peakKb)
                          : 0.0);
    std::printf("  %-36s %10.3f s %10.3f s %8.2f\n", "load it keyed (tableload --key=1)",
                loadKeyed.seconds, import.seconds,
                import.seconds > 0 ? loadKeyed.seconds / import.seconds : 0.0);
    std::printf("  %-36s %9.1f MB %9.1f MB %8.2f\n", "  peak memory", loadKeyed.peakKb / mb,
                import.peakKb / mb,
                import.peakKb > 0
                    ? static_cast<double>(loadKeyed.peakKb) / static_cast<double>(import.peakKb)
                    : 0.0);
    std::printf(
        "    the table: %.1f MB (.DB); peak memory of tableload: %.2f of it, keyed %.2f; CSV %.1f "
        "MB\n",
        tableBytes / mb / mb, load.peakKb * 1024.0 / static_cast<double>(tableBytes),
        loadKeyed.peakKb * 1024.0 / static_cast<double>(tableBytes),
        FileSize("market.csv") / mb / mb);
    Line("dump it as CSV (tabledump)", dump.seconds, -1);
    MemoDump(records, pxlibBudget);

    // A mode-0 search for the last record, and deleting every tenth record.
    Check(RecordGoto(table, static_cast<std::int32_t>(seen)), "RecordGoto");
    Check(RecordGet(table, record), "RecordGet");
    Check(RecordFirst(table), "RecordFirst");
    start = Clock::now();
    Check(SearchField(table, record, 1, 0), "SearchField");
    const double search = Since(start);
    Line("mode-0 search for the last record", search, -1);
    start = Clock::now();
    std::int32_t count = 0;
    RecordCount(table, &count);
    long deleted = 0;
    for (std::int32_t position = 10; position <= count; position += 9) {
        Check(RecordGoto(table, position), "RecordGoto");
        Check(RecordDelete(table), "RecordDelete");
        ++deleted;
        RecordCount(table, &count);
    }
    Line("delete every tenth record", Since(start), -1);
    start = Clock::now();
    Check(TableClose(table), "TableClose");
    Line("close (write the table anew)", Since(start), -1);
    std::printf(
        "  file sizes: MARKET.DB %ld bytes with %ld records, %ld bytes with %ld; sqlite3 %ld "
        "bytes\n",
        tableBytes, seen, FileSize("MARKET.DB"), seen - deleted, FileSize("market.sqlite"));
    Check(EngineExit(), "EngineExit");
    launcher.Stop();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(scratch);
    return 0;
}

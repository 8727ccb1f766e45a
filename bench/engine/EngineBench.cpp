// Figures for the table engine on a 20-field table like the market table:
// appending, writing, opening, reading every record, a mode-0 search for the
// last record and deleting every tenth record; the same reads done by a bare
// pxlib loop on the same file, and the file sizes. Prints figures; asserts
// nothing. Runs in a scratch directory under /tmp.
//
// usage: engine_bench [RECORDS] [PXLIB_SECONDS]  (defaults 1000000 and 60:
// pxlib reads are cut off after that many seconds and extrapolated).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <paradox.h>
}

#include "store/Engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Check(ErrorCode e, const char* what) {
    if (e != 0) {
        std::fprintf(stderr, "%s failed with %d\n", what, e);
        std::exit(1);
    }
}

const char* const kNames[] = {"CODE",  "DAY",   "GOODS",    "CLIENT", "AREA",   "PRICE",   "QTY",
                              "AMOUNT", "UNIT", "KIND",     "TAX",    "DISC",   "NOTE",    "ORIGIN",
                              "SUPPLIER", "STAFF", "STATUS", "FLAG",  "SIGNED", "DUE"};
const char* const kTypes[] = {"A10", "D", "A20", "A20", "A10", "$",  "N",  "$",  "A4", "A6",
                              "N",   "N", "A30", "A10", "A20", "A8", "S", "A1", "D",  "D"};

std::string Code(long i) {
    char text[24];
    std::snprintf(text, sizeof text, "M%09ld", i);
    return text;
}

long FileSize(const char* path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long>(size);
}

void Row(const char* what, double ours, double theirs, long count, bool extrapolated = false) {
    if (count == 0) {
        std::printf("  %-34s %9.3f s                  pxlib %9.3f s%s\n", what, ours, theirs,
                    extrapolated ? " (extrapolated)" : "");
    } else if (theirs < 0) {
        std::printf("  %-34s %9.3f s  %12.0f /s\n", what, ours, count / ours);
    } else {
        std::printf("  %-34s %9.3f s  %12.0f /s   pxlib %9.3f s%s\n", what, ours, count / ours, theirs,
                    extrapolated ? " (extrapolated)" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
    const double pxlibBudget = argc > 2 ? std::atof(argv[2]) : 60.0;
    std::string scratch = "/tmp/engine_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);
    std::printf("engine_bench: %ld records of 20 fields\n", records);

    Check(EngineInit(), "EngineInit");
    Check(TableCreate("BENCH", 20, kNames, kTypes), "TableCreate");
    TableHandle table;
    RecordHandle record;
    Check(TableOpen("BENCH", &table, 0, 0), "TableOpen");
    Check(RecordBufferOpen(table, &record), "RecordBufferOpen");

    auto start = Clock::now();
    for (long i = 0; i < records; ++i) {
        std::string code = Code(i);
        PutAlpha(record, 1, code.c_str());
        PutDate(record, 2, 728000 + static_cast<std::int32_t>(i % 3000));
        PutAlpha(record, 3, "\xB4\xF3\xC3\xD7");  // GB2312 text
        PutAlpha(record, 4, "CLIENT NAME");
        PutAlpha(record, 5, "AREA");
        PutDouble(record, 6, (i % 1000) * 1.25);
        PutDouble(record, 7, static_cast<double>(i % 77));
        PutDouble(record, 8, (i % 1000) * 1.25 * (i % 77));
        PutAlpha(record, 13, "a note of some length");
        PutShort(record, 17, static_cast<std::int16_t>(i % 5));
        PutDate(record, 19, 728100);
        Check(RecordAppend(table, record), "RecordAppend");
    }
    double append = Since(start);
    std::printf("  %-34s %9.3f s  %12.0f /s   (log %ld bytes at the end)\n", "append", append, records / append,
                FileSize("BENCH.WAL"));
    start = Clock::now();
    Check(TableClose(table), "TableClose");
    double close = Since(start);
    std::printf("  %-34s %9.3f s\n", "close (write .DB)", close);
    long dbSize = FileSize("BENCH.DB");

    start = Clock::now();
    Check(TableOpen("BENCH", &table, 0, 0), "TableOpen");
    Check(RecordBufferOpen(table, &record), "RecordBufferOpen");
    double open = Since(start);

    start = Clock::now();
    long seen = 0;
    double total = 0;
    char text[32];
    ErrorCode e = RecordFirst(table);
    while (e == 0) {
        RecordGet(table, record);
        GetAlpha(record, 1, sizeof text, text);
        double amount = 0;
        GetDouble(record, 8, &amount);
        total += amount;
        ++seen;
        e = RecordNext(table);
    }
    double read = Since(start);

    // The same reads by pxlib on the same file.
    pxdoc_t* doc = PX_new();
    double pxlibOpen = 0, pxlibRead = 0;
    long pxlibSeen = 0;
    double pxlibTotal = 0;
    start = Clock::now();
    if (PX_open_file(doc, "BENCH.DB") == 0) {
        pxlibOpen = Since(start);
        std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
        long count = PX_get_num_records(doc);
        start = Clock::now();
        for (long i = 0; i < count; ++i) {
            if (!PX_get_record(doc, static_cast<int>(i), buffer.data())) break;
            double amount = 0;
            PX_get_data_double(doc, buffer.data() + 80, 8, &amount);
            pxlibTotal += amount;
            ++pxlibSeen;
            if ((i & 1023) == 0 && Since(start) > pxlibBudget) break;
        }
        pxlibRead = Since(start);
    }
    bool cut = pxlibSeen < seen;
    double pxlibReadAll = cut && pxlibSeen > 0 ? pxlibRead * (static_cast<double>(seen) / pxlibSeen) : pxlibRead;
    if (cut) {
        // Each pxlib read walks its block list from the start: time grows
        // with the square of the position, so the projection is quadratic.
        double ratio = static_cast<double>(seen) / pxlibSeen;
        pxlibReadAll = pxlibRead * ratio * ratio;
    }
    Row("open", open, pxlibOpen, 0);
    Row("read every record", read, pxlibReadAll, seen, cut);
    if (!cut && pxlibTotal != total) std::printf("  (pxlib summed %.2f, we %.2f)\n", pxlibTotal, total);
    if (cut) std::printf("  pxlib read %ld of %ld records in %.1f s before the cut-off\n", pxlibSeen, seen, pxlibRead);
    PX_close(doc);
    PX_delete(doc);

    start = Clock::now();
    RecordBufferEmpty(record);
    std::string last = Code(records - 1);
    PutAlpha(record, 1, last.c_str());
    Check(SearchField(table, record, 1, 0), "SearchField");
    double search = Since(start);
    std::int32_t number = 0;
    RecordNumber(table, &number);

    // pxlib has no search: a bare loop reads records until field 1 holds
    // the key, the same reads a mode-0 search makes.
    std::vector<char> key(10, 0);
    std::memcpy(key.data(), last.data(), std::min(last.size(), key.size()));
    doc = PX_new();
    double pxlibSearch = 0;
    long pxlibScanned = 0;
    long pxlibFound = 0;
    if (PX_open_file(doc, "BENCH.DB") == 0) {
        std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
        long count = PX_get_num_records(doc);
        start = Clock::now();
        for (long i = 0; i < count; ++i) {
            if (!PX_get_record(doc, static_cast<int>(i), buffer.data())) break;
            ++pxlibScanned;
            if (std::memcmp(buffer.data(), key.data(), key.size()) == 0) {
                pxlibFound = i + 1;
                break;
            }
            if ((i & 1023) == 0 && Since(start) > pxlibBudget) break;
        }
        pxlibSearch = Since(start);
    }
    PX_close(doc);
    PX_delete(doc);
    bool searchCut = pxlibFound == 0 && pxlibScanned > 0;
    double pxlibSearchAll = pxlibSearch;
    if (searchCut) {
        // Quadratic, as for reading every record: the key is in the last one.
        double ratio = static_cast<double>(records) / pxlibScanned;
        pxlibSearchAll = pxlibSearch * ratio * ratio;
    }
    Row("mode-0 search for the last record", search, pxlibSearchAll, 0, searchCut);
    std::printf("    found record %d; pxlib ", number);
    if (pxlibFound) {
        std::printf("found record %ld\n", pxlibFound);
    } else {
        std::printf("read %ld records in %.1f s before the cut-off\n", pxlibScanned, pxlibSearch);
    }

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
    double remove = Since(start);
    Row("delete every tenth record", remove, -1, deleted);
    start = Clock::now();
    Check(TableClose(table), "TableClose");
    double closeAfter = Since(start);
    std::printf("  %-34s %9.3f s\n", "close (write .DB)", closeAfter);
    std::printf("  file sizes: BENCH.DB %ld bytes with %ld records, %ld bytes with %ld\n", dbSize, records,
                FileSize("BENCH.DB"), records - deleted);
    Check(EngineExit(), "EngineExit");
    std::filesystem::current_path("/");
    std::filesystem::remove_all(scratch);
    return 0;
}

// gendata: writes a large market table for measuring the system on big data.
//
//   gendata [--records=N] [--seed=S] [--years=Y] [--goods=GOODS] TABLE
//
// TABLE and GOODS are engine table names: paths without extension, relative
// to the working directory as every engine name is (BIG/MARKET). GOODS, by
// default the table GOODS in TABLE's directory, receives the goods the
// records name, so that the market's links to its GOODS table hold, as in
// the installed data. Prints the number of records, the time taken and the
// size of the tables' files; shows its progress on standard error when that
// is a terminal.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "MarketGenerator.h"
#include "ToolTable.h"
#include "platform/paradox/Errors.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: gendata [--records=N] [--seed=S] [--years=Y] [--goods=GOODS] TABLE\n"
                 "  writes TABLE with the structure of the installed MARKET table and N\n"
                 "  synthetic records (default 1000000, seed 1, dates over 10 years);\n"
                 "  the same N, S and Y always give the same records; GOODS (default:\n"
                 "  GOODS in TABLE's directory) gets the 500 goods the records name\n");
}

bool ParseNumber(const char* text, long long low, long long high, long long* value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// Sum of the sizes of the table's data file and index, found the way the
// engine finds them.
std::uintmax_t TableBytes(const std::string& table) {
    platform::paradox::TableLocation location;
    if (platform::paradox::LocateTable(table.c_str(), &location) != 0) return 0;
    std::uintmax_t total = 0;
    for (const std::string& path : {location.dbPath, location.pxPath}) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) total += size;
    }
    return total;
}

// The message of a failed write of table: the file the engine was writing
// and the system's reason.
std::string Failure(const char* table, ErrorCode error) {
    platform::paradox::TableLocation location;
    std::string path = table;
    if (platform::paradox::LocateTable(table, &location) == 0) path = location.dbPath;
    if (error == platform::paradox::kTableBusy) return std::string(table) + ": the table is open in another program (error 118)";
    if (error == platform::paradox::kBadTableName) return std::string(table) + ": not a table name";
    if (error == platform::paradox::kTableFull) {
        return std::string(table) + ": the table is full at " + std::to_string(gendata::MarketCapacity()) +
               " records (engine error 128)";
    }
    return tool_support::CannotWrite(path, error) + " (engine error " + std::to_string(error) + ")";
}

}  // namespace

int main(int argc, char** argv) {
    gendata::GenerateOptions options;
    const char* table = nullptr;
    std::string goods;
    for (int i = 1; i < argc; ++i) {
        long long value = 0;
        if (std::strncmp(argv[i], "--records=", 10) == 0 &&
            ParseNumber(argv[i] + 10, 0, 100000000, &value)) {
            options.records = value;
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0 &&
                   ParseNumber(argv[i] + 7, 0, 0x7FFFFFFFFFFFFFFFll, &value)) {
            options.seed = static_cast<std::uint64_t>(value);
        } else if (std::strncmp(argv[i], "--years=", 8) == 0 &&
                   ParseNumber(argv[i] + 8, 1, 90, &value)) {
            options.years = static_cast<int>(value);
        } else if (std::strncmp(argv[i], "--goods=", 8) == 0 && argv[i][8] != '\0') {
            goods = argv[i] + 8;
        } else if (argv[i][0] != '-' && table == nullptr) {
            table = argv[i];
        } else {
            Usage();
            return 2;
        }
    }
    if (table == nullptr) {
        Usage();
        return 2;
    }
    if (goods.empty()) {
        const std::string name(table);
        const std::size_t separator = name.find_last_of("/\\:");
        goods = (separator == std::string::npos ? "" : name.substr(0, separator + 1)) + "GOODS";
    }

    // 65,535 blocks of 32 KB are the most a Paradox table has.
    if (static_cast<std::uint64_t>(options.records) > gendata::MarketCapacity()) {
        std::fprintf(stderr,
                     "gendata: %lld records do not fit one table: a table of %d-byte records holds at most "
                     "%llu (65535 blocks of 32 KB)\n",
                     static_cast<long long>(options.records), gendata::MarketRecordSize(),
                     static_cast<unsigned long long>(gendata::MarketCapacity()));
        return 1;
    }
    if (ErrorCode error = EngineInit()) {
        std::fprintf(stderr, "gendata: engine start failed (error %d)\n", static_cast<int>(error));
        return 1;
    }
    int same = 0;
    if (TableNamesSame(table, goods.c_str(), &same) == 0 && same != 0) {
        EngineExit();
        std::fprintf(stderr, "gendata: %s cannot be both the market and the goods table\n", table);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    tool_support::Progress progress("gendata", static_cast<std::uint64_t>(options.records));
    options.progress = [&](std::int64_t done) {
        progress.Update(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(done));
    };
    ErrorCode error = gendata::GenerateMarket(table, options);
    progress.Finish();
    const char* failed = table;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (error == 0) {
        error = gendata::GenerateGoods(goods.c_str());
        failed = goods.c_str();
    }
    EngineExit();
    if (error != 0) {
        std::fprintf(stderr, "gendata: %s\n", Failure(failed, error).c_str());
        return 1;
    }
    std::printf("%lld records in %.2f s (%.0f records/s), %ju bytes\n",
                static_cast<long long>(options.records), seconds,
                seconds > 0 ? options.records / seconds : 0.0, TableBytes(table));
    std::printf("%zu goods in %s, %ju bytes\n", gendata::GoodsCatalogue().size(), goods.c_str(),
                TableBytes(goods));
    return 0;
}

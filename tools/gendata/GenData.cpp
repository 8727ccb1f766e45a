// gendata: writes a large market table for measuring the system on big data.
//
//   gendata [--records=N] [--seed=S] [--years=Y] [--goods=GOODS] TABLE
//
// TABLE and GOODS are named as the table tools name tables: engine names,
// relative to the working directory (BIG/MARKET), or paths that start with
// '/'. GOODS, by default the table GOODS in TABLE's directory, receives the
// goods the records name, so that the market's links to its GOODS table
// hold, as in the installed data. Both are replaced when they are there,
// and the summary says so. Prints the number of records, the time taken and
// the size of the tables' files; shows its progress on standard error when
// that is a terminal.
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

const char kUsage[] =
    "usage: gendata [--records=N] [--seed=S] [--years=Y] [--goods=GOODS] TABLE\n"
    "  writes TABLE with the structure of the installed MARKET table and N\n"
    "  synthetic records (default 1000000, seed 1, dates over 10 years);\n"
    "  the same N, S and Y always give the same records; GOODS (default:\n"
    "  GOODS in TABLE's directory) gets the 500 goods the records name.\n"
    "  Both tables are replaced if they are there (it says so). TABLE and GOODS\n"
    "  are named as the system names tables (BIG/MARKET, big\\market), or by a\n"
    "  path that starts with / (/tmp/big/MARKET).\n";

void Usage() { std::fputs(kUsage, stderr); }

bool ParseNumber(const char* text, long long low, long long high, long long* value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// A table of the command line, found the way the table tools find it.
struct Target {
    std::string argument;
    platform::paradox::TableLocation location;
    std::string directory;  // absolute
    std::string dbPath;     // absolute; location.dbPath is as the command line gave it
};

// Sum of the sizes of a table's data file and index.
std::uintmax_t TableBytes(const std::string& dbPath) {
    std::uintmax_t total = 0;
    std::string pxPath = dbPath;
    pxPath.replace(pxPath.size() - 2, 2, "PX");
    for (const std::string& path : {dbPath, pxPath}) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) total += size;
    }
    return total;
}

// 0, or the exit status after saying why the table cannot be written.
int Locate(Target& target) {
    const int error = tool_support::LocateToolTable(target.argument, &target.location);
    if (error == platform::paradox::kBadTableName) {
        std::fprintf(stderr, "gendata: %s: %s\n", target.argument.c_str(),
                     tool_support::NotATableName(target.argument).c_str());
        return 2;
    }
    if (error != 0) {
        std::fprintf(stderr, "gendata: %s\n",
                     tool_support::CannotWrite(target.argument, error).c_str());
        return 1;
    }
    std::error_code ignored;
    target.directory = std::filesystem::absolute(target.location.directory, ignored).string();
    target.dbPath = (std::filesystem::path(target.directory) /
                     std::filesystem::path(target.location.dbPath).filename())
                        .lexically_normal()
                        .string();
    return 0;
}

// Goes into the table's directory, where the engine names it by its name.
bool Enter(const Target& target) {
    std::error_code error;
    std::filesystem::current_path(target.directory, error);
    if (!error) return true;
    std::fprintf(stderr, "gendata: cannot write %s: %s\n", target.location.dbPath.c_str(),
                 error.message().c_str());
    return false;
}

// The message of a failed write of a table: the file the engine was writing
// and the system's reason.
std::string Failure(const Target& table, ErrorCode error) {
    if (error == platform::paradox::kTableBusy)
        return table.argument + ": the table is open in another program (error 118)";
    if (error == platform::paradox::kTableFull) {
        return table.argument + ": the table is full at " +
               std::to_string(gendata::MarketCapacity()) + " records (engine error 128)";
    }
    return tool_support::CannotWrite(table.location.dbPath, error) + " (engine error " +
           std::to_string(error) + ")";
}

}  // namespace

int main(int argc, char** argv) {
    gendata::GenerateOptions options;
    const char* table = nullptr;
    std::string goods;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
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
    // The tables as the table tools name them (an absolute path too); the
    // engine then writes each from within its own directory.
    Target market{table, {}, {}, {}};
    if (const int located = Locate(market)) return located;
    // GOODS is by default the table GOODS in the market's directory.
    const std::string& marketDirectory = market.location.directory;
    Target goodsTable{goods.empty() ? (marketDirectory == "." ? std::string("GOODS")
                                                              : marketDirectory + "/GOODS")
                                    : goods,
                      {}, {}, {}};
    if (const int located = Locate(goodsTable)) return located;
    if (market.location.identity == goodsTable.location.identity) {
        std::fprintf(stderr, "gendata: %s cannot be both the market and the goods table\n", table);
        return 2;
    }
    const std::filesystem::path home = std::filesystem::current_path();

    // 65,535 blocks of 32 KB are the most a Paradox table has.
    if (static_cast<std::uint64_t>(options.records) > gendata::MarketCapacity()) {
        std::fprintf(stderr,
                     "gendata: %lld records do not fit one table: a table of %d-byte records holds at most "
                     "%llu (65535 blocks of 32 KB)\n",
                     static_cast<long long>(options.records), gendata::MarketRecordSize(),
                     static_cast<unsigned long long>(gendata::MarketCapacity()));
        return 1;
    }
    if (!Enter(market)) return 1;
    if (ErrorCode error = EngineInit()) {
        std::fprintf(stderr, "gendata: engine start failed (error %d)\n", static_cast<int>(error));
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    tool_support::Progress progress("gendata", static_cast<std::uint64_t>(options.records));
    options.progress = [&](std::int64_t done) {
        progress.Update(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(done));
    };
    ErrorCode error = gendata::GenerateMarket(market.location.stem.c_str(), options);
    progress.Finish();
    const Target* failed = &market;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EngineExit();
    if (error == 0) {
        failed = &goodsTable;
        std::error_code back;
        std::filesystem::current_path(home, back);
        if (!Enter(goodsTable)) return 1;
        error = EngineInit();
        if (error == 0) error = gendata::GenerateGoods(goodsTable.location.stem.c_str());
        EngineExit();
    }
    if (error != 0) {
        std::fprintf(stderr, "gendata: %s\n", Failure(*failed, error).c_str());
        return 1;
    }
    std::printf("%lld records in %.2f s (%.0f records/s), %ju bytes%s\n",
                static_cast<long long>(options.records), seconds,
                seconds > 0 ? options.records / seconds : 0.0, TableBytes(market.dbPath),
                market.location.exists ? "; the table that was there is replaced" : "");
    std::printf("%zu goods in %s, %ju bytes%s\n", gendata::GoodsCatalogue().size(),
                goodsTable.location.dbPath.c_str(), TableBytes(goodsTable.dbPath),
                goodsTable.location.exists ? "; the goods table that was there is replaced" : "");
    return 0;
}

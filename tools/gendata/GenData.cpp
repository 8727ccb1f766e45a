// gendata: writes a large market table for measuring the system on big data.
//
//   gendata [--records=N] [--seed=S] [--years=Y] [--goods=GOODS] TABLE
//
// TABLE and GOODS are engine table names: paths without extension, relative
// to the working directory as every engine name is (BIG/MARKET). GOODS, by
// default the table GOODS in TABLE's directory, receives the goods the
// records name, so that the market's links to its GOODS table hold, as in
// the installed data. Prints the number of records, the time taken and the
// size of the tables' files.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "MarketGenerator.h"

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

// Sum of the sizes of the files that make up the table (data file and any
// index), found the way the engine finds them: by name without regard to case.
std::uintmax_t TableBytes(const std::string& table) {
    namespace fs = std::filesystem;
    const fs::path path(table);
    fs::path directory = path.parent_path();
    if (directory.empty()) directory = ".";
    std::string stem = path.filename().string();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uintmax_t total = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        std::string name = entry.path().stem().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == stem && entry.is_regular_file()) total += entry.file_size();
    }
    return total;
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
    ErrorCode error = gendata::GenerateMarket(table, options);
    const char* failed = table;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (error == 0) {
        error = gendata::GenerateGoods(goods.c_str());
        failed = goods.c_str();
    }
    EngineExit();
    if (error != 0) {
        std::fprintf(stderr, "gendata: %s: engine error %d\n", failed, static_cast<int>(error));
        return 1;
    }
    std::printf("%lld records in %.2f s (%.0f records/s), %ju bytes\n",
                static_cast<long long>(options.records), seconds,
                seconds > 0 ? options.records / seconds : 0.0, TableBytes(table));
    std::printf("%zu goods in %s, %ju bytes\n", gendata::GoodsCatalogue().size(), goods.c_str(),
                TableBytes(goods));
    return 0;
}

// tabledump TABLE: prints a Paradox table as UTF-8 CSV on stdout: a header
// row of NAME:TYPE cells (PRICE:$, GOODS:A20), then one row a record; dates
// as YYYY-MM-DD, a blank value as an empty cell, RFC 4180 quoting. Changes
// still in the table's write-ahead log are included. Exits 1 with the
// engine's error number and message on stderr when the table cannot be read.
#include <cstdio>
#include <cstring>
#include <string>

#include "TableCsv.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: tabledump TABLE\n"
                     "Prints the Paradox table TABLE (TABLE.DB; the extension may be given) as UTF-8 CSV.\n");
        return argc == 2 ? 0 : 2;
    }
    table_csv::TablePaths paths = table_csv::PathsOf(argv[1]);
    TableData data;
    bool rebuild = false;
    int error = LoadTableFiles(paths.db, paths.px, &data, &rebuild);
    if (error == kOk) {
        bool live = false;
        std::uint64_t entries = 0;
        error = ReplayLog(paths.log, &data, &live, &entries);
    }
    if (error != kOk) {
        std::fprintf(stderr, "tabledump: %s: error %d: %s\n", argv[1], error, ErrorText(error));
        return 1;
    }
    std::string out;
    const Schema& schema = data.schema;
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        std::string name;
        if (!table_csv::Gb2312ToUtf8(schema.fields[i].name, &name)) name = schema.fields[i].name;
        out += (i ? "," : "") + table_csv::Quote(name + ":" + TypeText(schema.fields[i]));
    }
    out += "\n";
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    data.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t r = 0; r < count; ++r) {
            const std::uint8_t* record = run + r * recordSize;
            for (std::size_t i = 0; i < schema.fields.size(); ++i) {
                if (i) out += ',';
                out += table_csv::Quote(table_csv::CellText(schema.fields[i], record + schema.fields[i].offset));
            }
            out += '\n';
            if (out.size() > (1u << 20)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// tabledump TABLE: prints a Paradox table as UTF-8 CSV on stdout: a header
// row of NAME:TYPE cells (PRICE:$, GOODS:A20), then one row a record; dates
// as YYYY-MM-DD, a blank value as an empty cell, RFC 4180 quoting. Changes
// still in the table's write-ahead log are included. TABLE is named as the
// system names tables (DATA\GOODS, data/goods; ".DB" may end it).
//
// Exits 1 with the engine's error number and what is wrong on stderr when
// the table cannot be read: a damaged file says what is damaged (a field of
// a type the engine does not read, such as Logical, Long or Memo, names
// the field and its type; the number stays 6, as the engine gives it), a
// table another program has open says so (118) rather than printing a
// state in between, and only regular files are tables.
#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TableCsv.h"
#include "ToolTable.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/TableLock.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;

namespace {

int Fail(const std::string& table, int error, const std::string& what) {
    std::fprintf(stderr, "tabledump: %s: error %d: %s\n", table.c_str(), error, what.c_str());
    return 1;
}

// Something that is not a regular file where the table's .DB would be.
std::string NotAFile(const TableLocation& location) {
    const std::string db = location.stem + ".DB";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(location.directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() != db.size() || strcasecmp(entry.c_str(), db.c_str()) != 0) continue;
        const std::string path = it->path().string();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) return path + " is a directory, not a table file";
        if (S_ISFIFO(st.st_mode)) return path + " is a FIFO, not a table file";
        if (!S_ISREG(st.st_mode)) return path + " is not a regular file, so not a table file";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(
            help ? stdout : stderr,
            "usage: tabledump TABLE\n"
            "Prints the Paradox table TABLE (TABLE.DB; the extension may be given) as UTF-8 CSV.\n"
            "TABLE is named as the system names tables: DATA\\GOODS or data/goods.\n");
        return help ? 0 : 2;
    }
    const std::string name = argv[1];
    TableLocation location;
    if (int e = tool_support::LocateToolTable(name, &location)) {
        return Fail(name, e, e == kBadTableName ? tool_support::NotATableName(name) : ErrorText(e));
    }
    if (!location.exists) {
        std::string why = NotAFile(location);
        return Fail(name, kTableNotFound, why.empty() ? ErrorText(kTableNotFound) : why);
    }
    TableLock lock;
    if (lock.Acquire(location, false) != kOk) {
        return Fail(name, kTableBusy, "the table is open in another program");
    }
    TableData data;
    bool stale = false;
    std::string problem;
    int error = LoadTableFiles(location.dbPath, location.pxPath, &data, &stale, &problem);
    if (error == kOk) {
        bool live = false;
        std::uint64_t entries = 0;
        error = ReplayLog(location.logPath, &data, &live, &entries, &problem);
    }
    if (error != kOk) {
        if (error == kTableCorrupt && !problem.empty()) return Fail(name, error, problem);
        if (error == kTableNotFound) return Fail(name, error, ErrorText(error));
        return Fail(name, error, tool_support::CannotRead(location.dbPath, error));
    }
    std::string out;
    const Schema& schema = data.schema;
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        std::string fieldName;
        if (!table_csv::Gb2312ToUtf8(schema.fields[i].name, &fieldName))
            fieldName = schema.fields[i].name;
        out += (i ? "," : "") + table_csv::Quote(fieldName + ":" + TypeText(schema.fields[i]));
    }
    out += "\n";
    tool_support::Progress progress("tabledump", data.records.size());
    std::uint64_t done = 0;
    bool written = true;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    data.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t r = 0; r < count; ++r) {
            const std::uint8_t* record = run + r * recordSize;
            for (std::size_t i = 0; i < schema.fields.size(); ++i) {
                if (i) out += ',';
                out += table_csv::Quote(
                    table_csv::CellText(schema.fields[i], record + schema.fields[i].offset));
            }
            out += '\n';
            if (out.size() > (1u << 20)) {
                written = written && std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
                out.clear();
            }
            ++done;
            progress.Update(done, done);
        }
    });
    progress.Finish();
    written = written && std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    if (std::fflush(stdout) != 0 || !written) {
        std::fprintf(stderr, "tabledump: cannot write the CSV: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

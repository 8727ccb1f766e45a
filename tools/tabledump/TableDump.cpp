// tabledump TABLE: prints a Paradox table as UTF-8 CSV on stdout: a header
// row of NAME:TYPE cells (PRICE:$, GOODS:A20), then one row a record; dates
// as YYYY-MM-DD, a blank value as an empty cell, RFC 4180 quoting. Changes
// still in the table's write-ahead log are included. Exits 1 with the
// engine's error number and message on stderr when the table cannot be read
// (for a table whose fields are of a type the engine does not read, such as
// Logical, Long or Memo, the message names the field and its type; the
// number stays 6, as the engine gives it).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TableCsv.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;

namespace {

const char* UnreadTypeName(std::uint8_t code) {
    switch (code) {
        case 0x04: return "Long";
        case 0x09: return "Logical";
        case 0x0C: return "Memo";
        case 0x0D: return "Binary";
        case 0x0E: return "Formatted memo";
        case 0x0F: return "OLE";
        case 0x10: return "Graphic";
        case 0x14: return "Time";
        case 0x15: return "Timestamp";
        case 0x16: return "Autoincrement";
        case 0x17: return "BCD";
        case 0x18: return "Bytes";
        default: return nullptr;
    }
}

// When the .DB has a plausible header whose fields include a type the
// engine does not read, says which; else "".
std::string UnreadField(const std::string& dbPath) {
    FILE* f = std::fopen(dbPath.c_str(), "rb");
    if (f == nullptr) return "";
    std::vector<std::uint8_t> header(0x78 + 2 * 255, 0);
    std::size_t got = std::fread(header.data(), 1, header.size(), f);
    std::fclose(f);
    if (got < 0x78) return "";
    const int fields = header[0x21] | (header[0x22] << 8);
    const int version = header[0x39];
    const int headerSize = header[0x02] | (header[0x03] << 8);
    if ((header[0x04] != 0 && header[0x04] != 2) || version < 3 || version > 12 || fields < 1 || fields > 255) {
        return "";
    }
    const std::size_t start = version >= 5 ? 0x78 : 0x58;
    const std::size_t end = start + 2 * static_cast<std::size_t>(fields);
    if (end > got || end > static_cast<std::size_t>(headerSize)) return "";
    for (int i = 0; i < fields; ++i) {
        if (const char* name = UnreadTypeName(header[start + 2 * static_cast<std::size_t>(i)])) {
            return "field " + std::to_string(i + 1) + " is of type " + name + ", which this engine does not read";
        }
    }
    return "";
}

}  // namespace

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
        std::string why = error == kTableCorrupt ? UnreadField(paths.db) : "";
        std::fprintf(stderr, "tabledump: %s: error %d: %s\n", argv[1], error, why.empty() ? ErrorText(error) : why.c_str());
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

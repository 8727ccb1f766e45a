// tableload [--key=N] CSV TABLE: builds the Paradox table TABLE (TABLE.DB,
// and TABLE.PX when keyed) from a UTF-8 CSV file in the form tabledump
// prints. Alpha values are stored as GB2312. A cell that is not a value of
// its field is refused with its line and column, and nothing is written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TableCsv.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableFile.h"

using namespace platform::paradox;

namespace {

const char kUsage[] =
    "usage: tableload [--key=N] CSV TABLE\n"
    "Builds the Paradox table TABLE (TABLE.DB) from the UTF-8 CSV file CSV.\n"
    "The first row names the fields as NAME:TYPE, TYPE one of A1..A255, N, $, D, S;\n"
    "each further row is a record: dates YYYY-MM-DD, an empty cell for a blank value.\n"
    "  --key=N  the first N fields are the table's primary key (TABLE.PX is written;\n"
    "           records are kept in key order, a repeated key is refused).\n";

int Refuse(int line, int column, const std::string& what) {
    if (column > 0) {
        std::fprintf(stderr, "tableload: line %d, column %d: %s\n", line, column, what.c_str());
    } else {
        std::fprintf(stderr, "tableload: line %d: %s\n", line, what.c_str());
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int keyFields = 0;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strncmp(argv[i], "--key=", 6) == 0) {
            char* end = nullptr;
            long n = std::strtol(argv[i] + 6, &end, 10);
            if (*end != '\0' || n < 0 || n > kMaxFields) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            keyFields = static_cast<int>(n);
            continue;
        }
        arguments.push_back(argv[i]);
    }
    if (arguments.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(arguments[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tableload: cannot read %s\n", arguments[0].c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string csv = text.str();
    if (csv.rfind("\xEF\xBB\xBF", 0) == 0) csv = csv.substr(3);

    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines;
    std::string reason;
    int badLine = 0;
    if (!table_csv::SplitCsv(csv, &rows, &lines, &reason, &badLine)) return Refuse(badLine, 0, reason);
    if (rows.empty()) return Refuse(1, 0, "no header row");

    Schema schema;
    for (std::size_t c = 0; c < rows[0].size(); ++c) {
        const std::string& cell = rows[0][c];
        std::size_t colon = cell.rfind(':');
        if (colon == std::string::npos) return Refuse(lines[0], static_cast<int>(c + 1), "not NAME:TYPE: " + cell);
        Field field;
        if (!table_csv::Utf8ToGb2312(cell.substr(0, colon), &field.name) || !FieldNameAcceptable(field.name)) {
            return Refuse(lines[0], static_cast<int>(c + 1), "not a field name: " + cell.substr(0, colon));
        }
        for (const Field& other : schema.fields) {
            if (strcasecmp(other.name.c_str(), field.name.c_str()) == 0) {
                return Refuse(lines[0], static_cast<int>(c + 1), "a second field named " + cell.substr(0, colon));
            }
        }
        if (!ParseTypeText(cell.substr(colon + 1).c_str(), &field.type, &field.width)) {
            return Refuse(lines[0], static_cast<int>(c + 1), "not a field type: " + cell.substr(colon + 1));
        }
        schema.fields.push_back(field);
    }
    if (schema.fields.empty() || schema.fields.size() > static_cast<std::size_t>(kMaxFields)) {
        return Refuse(lines[0], 0, "a table has 1 to 255 fields");
    }
    if (keyFields > static_cast<int>(schema.fields.size())) return Refuse(lines[0], 0, "--key is more than the fields");
    schema.keyFields = keyFields;
    schema.Layout();
    if (schema.recordSize > kMaxRecordSize) return Refuse(lines[0], 0, "the record is longer than 4090 bytes");
    if (schema.KeySize() > kMaxKeySize) return Refuse(lines[0], 0, "the key is longer than 1350 bytes");

    TableData data(schema);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(schema.recordSize));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        if (row.size() == 1 && row[0].empty()) continue;  // an empty line
        if (row.size() != schema.fields.size()) {
            return Refuse(lines[r], 0, std::to_string(row.size()) + " cells where the header has " +
                                           std::to_string(schema.fields.size()));
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Field& field = schema.fields[c];
            if (!table_csv::ParseCell(field, row[c], record.data() + field.offset, &reason)) {
                return Refuse(lines[r], static_cast<int>(c + 1), reason + ": \"" + row[c] + "\"");
            }
        }
        if (data.records.size() >= Capacity(schema)) return Refuse(lines[r], 0, "the table is full");
        if (!data.ApplyAppend(record.data(), nullptr)) return Refuse(lines[r], 0, "the key is there already");
    }

    table_csv::TablePaths paths = table_csv::PathsOf(arguments[1]);
    std::string stem = paths.stem;
    // New files get upper-case extensions beside the given name.
    if (!std::ifstream(paths.db)) paths.db = paths.directory + "/" + stem + ".DB";
    if (!std::ifstream(paths.px)) paths.px = paths.directory + "/" + stem + ".PX";
    data.stamp = std::random_device{}();
    int error = SaveTableFiles(paths.directory, paths.db, paths.px, data, stem);
    if (error != kOk) {
        std::fprintf(stderr, "tableload: %s: error %d: %s\n", arguments[1].c_str(), error, ErrorText(error));
        return 1;
    }
    Io().Remove(paths.log);
    return 0;
}

/*
 * Loads a table in either of two forms, from its CSV source or through the engine, and gives both
 * the same layout of names, types and rows, so that a test can compare them position by position.
 * Text is UTF-8 in the first and GB2312 in the second, and Utf8ToGb2312 bridges the two. The
 * folders and the table list are macros set by the build. Trouble with a CSV file or a conversion
 * fails the running test directly, while ReadTable hands the engine's error code to its caller.
 */
#include "InstalledTables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <sstream>

namespace installed {

std::string RunPath(const std::string& relative) {
    return std::string(MARKET_INSTALLED_RUN_DIR) + "/" + relative;
}

// An empty relative path gives the folder itself with a trailing slash.
std::string SourcePath(const std::string& relative) {
    return std::string(MARKET_TABLE_SOURCE_DIR) + "/" + relative;
}

// The comma-separated list is split once, on the first call, and the reference stays valid for the
// rest of the run. Empty names are dropped, so "A,,B," gives A and B.
const std::vector<std::string>& TableList() {
    static const std::vector<std::string> tables = [] {
        std::vector<std::string> list;
        std::stringstream names(MARKET_INSTALLED_TABLES);
        for (std::string name; std::getline(names, name, ',');) {
            if (!name.empty()) list.push_back(name);
        }
        return list;
    }();
    return tables;
}

namespace {

// One record of RFC 4180 text from `in`; false at the end of the input.
bool ReadRecord(std::istream& in, std::vector<std::optional<std::string>>* record) {
    record->clear();
    // The first character is read before the loop to tell the two ends of input apart: here it
    // means that there is no further record, while after some text it closes a last line that has
    // no newline.
    int c = in.get();
    if (c == EOF) return false;
    std::string cell;
    bool quoted = false;
    bool wasQuoted = false;
    for (;; c = in.get()) {
        // Inside quotes commas and line breaks are plain text, so one record can span several
        // lines.
        if (quoted) {
            if (c == EOF) {
                ADD_FAILURE() << "unterminated quoted cell";
                return false;
            }
            if (c == '"') {
                // A doubled quote stands for one quote character: "a""b" in quotes is read as a"b.
                // A single one closes the quoted part.
                if (in.peek() == '"') {
                    cell += '"';
                    in.get();
                } else {
                    quoted = false;
                }
            } else {
                cell += static_cast<char>(c);
            }
            continue;
        }
        if (c == '"' && cell.empty()) {
            quoted = wasQuoted = true;
        } else if (c == ',' || c == '\n' || c == EOF) {
            // The file is opened in binary mode, so the carriage return of a CRLF line end arrives
            // here and must not become part of the last cell.
            if (!cell.empty() && cell.back() == '\r') cell.pop_back();
            // Keeps a missing value apart from an empty text: the line a,,"" gives "a", nullopt
            // and an empty string.
            record->push_back(cell.empty() && !wasQuoted ? std::nullopt
                                                         : std::optional<std::string>(cell));
            cell.clear();
            wasQuoted = false;
            if (c != ',') return true;
        } else {
            cell += static_cast<char>(c);
        }
    }
}

}  // namespace

CsvTable ReadCsv(const std::string& path) {
    CsvTable table;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return table;
    }
    std::vector<std::optional<std::string>> record;
    if (!ReadRecord(in, &record)) return table;
    for (const auto& cell : record) {
        const std::string text = cell.value_or("");
        // The header cell is split at its last colon, so "PRICE:$" gives the name PRICE and the
        // type $. Without a colon the whole cell is the name and the type is empty.
        const std::size_t colon = text.rfind(':');
        table.names.push_back(text.substr(0, colon));
        table.types.push_back(colon == std::string::npos ? "" : text.substr(colon + 1));
    }
    while (ReadRecord(in, &record)) table.rows.push_back(record);
    return table;
}

std::string Utf8ToGb2312(const std::string& text) {
    iconv_t converter = iconv_open("GB2312", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no UTF-8 to GB2312 converter";
        return {};
    }
    std::string input = text;
    // GB2312 needs at most two bytes for a character and UTF-8 at least one, so twice the input
    // length is always enough room.
    std::string output(text.size() * 2 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        ADD_FAILURE() << "not convertible to GB2312: " << text;
    }
    iconv_close(converter);
    // iconv lowers outLeft by the bytes it writes; what remains is unused padding. After a failed
    // conversion this returns the part converted so far.
    output.resize(output.size() - outLeft);
    return output;
}

int Table::Field(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

ErrorCode ReadTable(const std::string& name, Table* table) {
    *table = Table{};
    TableHandle handle = 0;
    if (ErrorCode error = TableOpen(name.c_str(), &handle, 0, 0)) return error;
    RecordHandle record = 0;
    ErrorCode error = RecordBufferOpen(handle, &record);
    if (error != 0) {
        // From here on the table is open, so an early return has to close it.
        TableClose(handle);
        return error;
    }
    int count = 0;
    error = FieldCount(handle, &count);
    // The engine numbers fields from 1 and the vectors from 0, hence f - 1 below. Every loop
    // condition also tests `error`, so the first failure falls through to the common clean-up at
    // the end and leaves the table partly filled.
    for (int f = 1; error == 0 && f <= count; ++f) {
        char fieldName[26] = {};
        char type[6] = {};
        error = FieldName(handle, f, 25, fieldName);
        if (error == 0) error = FieldType(handle, f, 5, type);
        table->names.push_back(fieldName);
        table->types.push_back(type);
    }
    std::int32_t records = 0;
    if (error == 0) error = RecordCount(handle, &records);
    // An empty table has no first record to move to and is a valid result with no rows.
    if (error == 0 && records > 0) error = RecordFirst(handle);
    for (std::int32_t r = 0; error == 0 && r < records; ++r) {
        error = RecordGet(handle, record);
        std::vector<Cell> row(static_cast<std::size_t>(count));
        for (int f = 1; error == 0 && f <= count; ++f) {
            Cell& cell = row[static_cast<std::size_t>(f - 1)];
            int blank = 0;
            error = FieldIsBlank(record, f, &blank);
            cell.blank = blank != 0;
            // A blank cell keeps its default values; the flag alone tells it from a stored zero.
            if (error != 0 || cell.blank) continue;
            // The first letter decides, since an alpha type carries its width, as in "A20". N and
            // $ both take the default branch and are read as doubles.
            switch (table->types[static_cast<std::size_t>(f - 1)][0]) {
                case 'A': {
                    char text[256] = {};
                    error = GetAlpha(record, f, sizeof text, text);
                    cell.text = text;
                    break;
                }
                case 'D':
                    error = GetDate(record, f, &cell.date);
                    break;
                case 'S':
                    error = GetShort(record, f, &cell.integer);
                    break;
                default:
                    error = GetDouble(record, f, &cell.number);
                    break;
            }
        }
        table->rows.push_back(std::move(row));
        // The cursor is not moved beyond the last record, so running off the end cannot turn a
        // complete read into an error.
        if (error == 0 && r + 1 < records) error = RecordNext(handle);
    }
    RecordBufferClose(record);
    TableClose(handle);
    return error;
}

int TypeWidth(const std::string& type) {
    return !type.empty() && type[0] == 'A' ? std::atoi(type.c_str() + 1) : 0;
}

bool IsNumeric(const std::string& type) { return type == "N" || type == "$" || type == "S"; }

}  // namespace installed

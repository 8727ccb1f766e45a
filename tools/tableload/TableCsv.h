// What tabledump and tableload share: table paths, the CSV cell syntax of
// the header ("NAME:TYPE") and of values, and GB2312 <-> UTF-8.
#pragma once

#include <string>
#include <vector>

#include "platform/paradox/TableData.h"

namespace table_csv {

// "dir/NAME" or "dir/NAME.DB" -> the .DB, .PX and .WAL paths (existing
// files matched without regard to case) and the table's name.
struct TablePaths {
    std::string directory, db, px, log, stem;
};
TablePaths PathsOf(const std::string& table);

// One value of a record as CSV text (empty for blank).
std::string CellText(const platform::paradox::Field& field, const std::uint8_t* bytes);
// Parses a cell into the field's bytes; false with a reason when it is not
// a value of the field.
bool ParseCell(const platform::paradox::Field& field, const std::string& text, std::uint8_t* bytes,
               std::string* reason);

// RFC 4180: quotes a cell when it holds a comma, quote, CR or LF.
std::string Quote(const std::string& cell);
// Splits CSV text into records of cells; *lines gets each record's first
// line number. False with a reason (and *badLine) on an unterminated quote.
bool SplitCsv(const std::string& text, std::vector<std::vector<std::string>>* records, std::vector<int>* lines,
              std::string* reason, int* badLine);

// Conversions; false when a character has no counterpart.
bool Gb2312ToUtf8(const std::string& in, std::string* out);
bool Utf8ToGb2312(const std::string& in, std::string* out);

}  // namespace table_csv

// What tabledump and tableload share: the CSV cell syntax of the header
// ("NAME:TYPE") and of values, reading CSV a record at a time, and
// GB2312 <-> UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paradox/TableData.h"

namespace table_csv {

// One value of a record as CSV text (empty for blank).
std::string CellText(const platform::paradox::Field& field, const std::uint8_t* bytes);
// Parses a cell into the field's bytes; false with a reason when it is not
// a value of the field.
bool ParseCell(const platform::paradox::Field& field, const std::string& text, std::uint8_t* bytes,
               std::string* reason);

// RFC 4180: quotes a cell when it holds a comma, quote, CR or LF.
std::string Quote(const std::string& cell);

// Reads RFC 4180 CSV from a file a record at a time, in pieces of 1 MB (a
// UTF-8 byte order mark at its start is skipped).
class CsvReader {
public:
    explicit CsvReader(std::FILE* file);
    // The next record's cells and its first line; false at the end, or with
    // *reason set on an unterminated quote or a read error.
    bool Next(std::vector<std::string>* cells, int* line, std::string* reason);
    // Bytes consumed so far.
    std::uint64_t consumed() const { return consumed_; }

private:
    bool Fill();
    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    int line_ = 1;
    std::uint64_t consumed_ = 0;
};

// Conversions; false when a character has no counterpart.
bool Gb2312ToUtf8(const std::string& in, std::string* out);
bool Utf8ToGb2312(const std::string& in, std::string* out);

}  // namespace table_csv

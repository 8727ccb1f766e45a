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

// The text of a table in its code page, to and from UTF-8: 936 (and 0, a
// table that names none) is GB2312, read as GB18030 beyond it; any other
// code page N is iconv's CPN (1251, 1252, 866, 437, 850, ...).
class TextCodec {
public:
    TextCodec() = default;  // GB2312
    // False when iconv knows no such code page.
    bool Select(int codePage);
    int codePage() const { return codePage_; }
    // "GB2312", "CP1251".
    std::string Name() const;
    // Any byte reads as something (U+FFFD where the code page has nothing).
    std::string ToUtf8(const char* bytes, std::size_t size) const;
    // False when a character has no form in the code page.
    bool FromUtf8(const std::string& in, std::string* out) const;

private:
    bool gb() const { return codePage_ == 0 || codePage_ == 936; }
    int codePage_ = 936;
};

// One value of a record as CSV text (empty for blank): text converted from
// the code page; Logical true/false; Time HH:MM:SS and Timestamp
// YYYY-MM-DD HH:MM:SS, with .mmm when there are milliseconds; BCD as its
// exact decimal; Bytes in base64. Not for blob fields (BlobText).
std::string CellText(const platform::paradox::Field& field, const std::uint8_t* bytes);
std::string CellText(const platform::paradox::Field& field, const std::uint8_t* bytes, const TextCodec& codec);
// A blob value as CSV text: a memo's text, other blobs in base64.
std::string BlobText(const platform::paradox::Field& field, const std::uint8_t* data, std::size_t size,
                     const TextCodec& codec);
// Parses a cell into the field's bytes; false with a reason when it is not
// a value of the field.
bool ParseCell(const platform::paradox::Field& field, const std::string& text, std::uint8_t* bytes,
               std::string* reason);
bool ParseCell(const platform::paradox::Field& field, const std::string& text, std::uint8_t* bytes,
               std::string* reason, const TextCodec& codec);

// Pieces of the value texts, for other forms of output.
std::string Base64(const std::uint8_t* data, std::size_t size);
// HH:MM:SS[.mmm] of milliseconds of the day; false when outside a day.
bool TimeText(std::int64_t milliseconds, std::string* out);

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

}  // namespace table_csv

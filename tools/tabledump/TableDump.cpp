// tabledump [--sql] [--code-page=N] TABLE: prints a Paradox table of any
// version (3.0 to 7.x) and any field type on stdout, as UTF-8 CSV or, with
// --sql, as SQL that sqlite3 and psql load as it stands.
//
// CSV: a header row of NAME:TYPE cells (PRICE:$, GOODS:A20, NOTE:M10),
// then one row a record; dates as YYYY-MM-DD, a blank value as an empty
// cell, RFC 4180 quoting; the other types as TableCsv.h says (Logical
// true/false, times, BCD exact, memos as text, binary values in base64).
// Text is converted to UTF-8 from the code page the table's header names
// (936, GB2312, for this system's tables) or the one --code-page gives.
// Memo and binary values come from the table's .MB file beside it.
// Password-protected tables are read with the key they carry. Changes still
// in the table's write-ahead log are included. TABLE is named as the system
// names tables (DATA\GOODS, data/goods; ".DB" may end it).
//
// Exits 1 with the engine's error number and what is wrong on stderr when
// the table cannot be read: a damaged file says what is damaged (the
// number stays 6, as the engine gives it), a blob the .MB does not hold
// names its field and record, a table another program has open says so
// (118) rather than printing a state in between, and only regular files are
// tables. Exits 2 on a bad command line.
#include <strings.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TableCsv.h"
#include "ToolTable.h"
#include "platform/paradox/BlobFile.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/TableLock.h"
#include "platform/paradox/WriteAheadLog.h"

using namespace platform::paradox;

namespace {

const char kUsage[] =
    "usage: tabledump [--sql] [--code-page=N] TABLE\n"
    "Prints the Paradox table TABLE (TABLE.DB; the extension may be given) as UTF-8 CSV.\n"
    "TABLE is named as the system names tables: DATA\\GOODS or data/goods.\n"
    "  --sql          CREATE TABLE and INSERT statements instead, for sqlite3 or psql\n"
    "  --code-page=N  the table's text is in code page N (936 GB2312, 1251, 1252, 866,\n"
    "                 437, ...), whatever its header says\n";

struct Options {
    bool sql = false;
    int codePage = -1;  // -1: the header's
    std::string table;
};

// 0, or 2 after the usage on a bad command line; *done after --help.
int ParseOptions(int argc, char** argv, Options* options, bool* done) {
    *done = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0) {
            std::fputs(kUsage, stdout);
            *done = true;
            return 0;
        }
        if (std::strcmp(argument, "--sql") == 0) {
            options->sql = true;
        } else if (std::strncmp(argument, "--code-page=", 12) == 0) {
            const char* text = argument + 12;
            int value = -1;
            auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
            table_csv::TextCodec probe;
            if (error != std::errc() || *end != '\0' || *text == '\0' || !probe.Select(value)) {
                std::fprintf(stderr, "tabledump: %s: not a code page iconv knows\n", text);
                std::fputs(kUsage, stderr);
                return 2;
            }
            options->codePage = value;
        } else if (argument[0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        } else if (options->table.empty()) {
            options->table = argument;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (options->table.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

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

// Output in pieces of about 1 MB.
class Output {
public:
    std::string text;
    void Flush(bool always) {
        if (!always && text.size() < (1u << 20)) return;
        written_ = written_ && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        text.clear();
    }
    bool Finish() {
        Flush(true);
        return std::fflush(stdout) == 0 && written_;
    }

private:
    bool written_ = true;
};

std::string QuoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A text literal both sqlite3 and psql take: quotes doubled, NUL left out
// (PostgreSQL text cannot hold it). A CR before an LF ends a piece of the
// literal ('a\r'||'\nb'): the sqlite3 shell drops a CR that ends a line.
std::string QuoteText(const std::string& text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') continue;
        if (c == '\'') out += '\'';
        out += c;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') out += "'||'";
    }
    return out + "'";
}

std::string SqlType(const Field& field) {
    switch (field.type) {
        case FieldType::Alpha: return "VARCHAR(" + std::to_string(field.width) + ")";
        case FieldType::Date: return "DATE";
        case FieldType::Short: return "SMALLINT";
        case FieldType::Long:
        case FieldType::Autoincrement: return "INTEGER";
        case FieldType::Money:
        case FieldType::Number: return "DOUBLE PRECISION";
        case FieldType::Logical: return "BOOLEAN";
        case FieldType::Time: return "TIME";
        case FieldType::Timestamp: return "TIMESTAMP";
        case FieldType::Bcd: return "NUMERIC(32," + std::to_string(field.decimals) + ")";
        case FieldType::Memo:
        case FieldType::FormattedMemo: return "TEXT";
        case FieldType::Bytes:
        case FieldType::Binary:
        case FieldType::Ole:
        case FieldType::Graphic: return "BYTEA";
    }
    return "TEXT";
}

std::string HexBytes(const std::uint8_t* data, std::size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "'\\x";
    for (std::size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out + "'";
}

// A value as an SQL literal (NULL for blank, and for a value the field's
// SQL type cannot hold: a damaged date, time or number).
std::string SqlValue(const Field& field, const std::uint8_t* bytes, const table_csv::TextCodec& codec) {
    const std::string cell = table_csv::CellText(field, bytes, codec);
    if (cell.empty()) return "NULL";
    switch (field.type) {
        case FieldType::Alpha: return QuoteText(cell);
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::Timestamp: return cell[0] == '#' ? "NULL" : QuoteText(cell);
        case FieldType::Logical: return cell == "true" ? "TRUE" : "FALSE";
        case FieldType::Money:
        case FieldType::Number:
            return std::isfinite(GetDoubleBytes(bytes)) ? cell : "NULL";
        case FieldType::Bcd: return cell[0] == '#' ? "NULL" : cell;
        case FieldType::Bytes: return HexBytes(bytes, static_cast<std::size_t>(field.width));
        default: return cell;
    }
}

struct Dump {
    std::string name;
    TableLocation location;
    TableData data;
    table_csv::TextCodec codec;
    BlobFile blobs;
    bool sql = false;
};

int DumpRecords(Dump& dump, Output& out) {
    const Schema& schema = dump.data.schema;
    tool_support::Progress progress("tabledump", dump.data.records.size());
    std::uint64_t done = 0;
    int error = kOk;
    std::string problem;
    std::size_t badField = 0;
    const auto recordSize = static_cast<std::size_t>(schema.recordSize);
    const std::string insert = "INSERT INTO " + QuoteName(dump.location.stem) + " VALUES (";
    dump.data.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t r = 0; r < count && error == kOk; ++r) {
            const std::uint8_t* record = run + r * recordSize;
            if (dump.sql) out.text += insert;
            for (std::size_t i = 0; i < schema.fields.size(); ++i) {
                const Field& field = schema.fields[i];
                const std::uint8_t* bytes = record + field.offset;
                if (i) out.text += ',';
                if (!BlobType(field.type)) {
                    if (dump.sql) {
                        out.text += SqlValue(field, bytes, dump.codec);
                    } else {
                        out.text += table_csv::Quote(table_csv::CellText(field, bytes, dump.codec));
                    }
                    continue;
                }
                BlobValue value;
                if ((error = dump.blobs.Value(field.type, bytes, field.width, &value, &problem)) != kOk) {
                    badField = i;
                    break;
                }
                if (value.blank) {
                    if (dump.sql) out.text += "NULL";
                } else if (!dump.sql) {
                    out.text += table_csv::Quote(table_csv::BlobText(field, value.data, value.size, dump.codec));
                } else if (field.type == FieldType::Memo || field.type == FieldType::FormattedMemo) {
                    out.text += QuoteText(table_csv::BlobText(field, value.data, value.size, dump.codec));
                } else {
                    out.text += HexBytes(value.data, value.size);
                }
            }
            if (error != kOk) break;
            out.text += dump.sql ? ");\n" : "\n";
            out.Flush(false);
            ++done;
            progress.Update(done, done);
        }
    });
    progress.Finish();
    if (error != kOk) {
        const Field& field = schema.fields[badField];
        return Fail(dump.name, error,
                    "field " + std::to_string(badField + 1) + " (" +
                        dump.codec.ToUtf8(field.name.data(), field.name.size()) + ") of record " +
                        std::to_string(done + 1) + ": " + problem +
                        (error == kTableNotFound ? " (" + SidecarPath(dump.location, "MB") + ")" : ""));
    }
    return 0;
}

void Header(const Dump& dump, Output& out) {
    const Schema& schema = dump.data.schema;
    if (dump.sql) {
        out.text += "BEGIN;\nCREATE TABLE " + QuoteName(dump.location.stem) + " (";
        for (std::size_t i = 0; i < schema.fields.size(); ++i) {
            const Field& field = schema.fields[i];
            out.text += std::string(i ? "," : "") + "\n  " +
                        QuoteName(dump.codec.ToUtf8(field.name.data(), field.name.size())) + " " + SqlType(field);
        }
        out.text += "\n);\n";
        return;
    }
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        const Field& field = schema.fields[i];
        out.text += (i ? "," : "") + table_csv::Quote(dump.codec.ToUtf8(field.name.data(), field.name.size()) + ":" +
                                                      TypeText(field));
    }
    out.text += "\n";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool done = false;
    if (int e = ParseOptions(argc, argv, &options, &done)) return e;
    if (done) return 0;
    Dump dump;
    dump.name = options.table;
    dump.sql = options.sql;
    const std::string& name = dump.name;
    TableLocation& location = dump.location;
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
    bool stale = false;
    std::string problem;
    ReadOptions read;
    read.everyType = true;
    read.decrypt = true;
    int error = LoadTableFiles(location.dbPath, location.pxPath, &dump.data, &stale, &problem, read);
    if (error == kOk) {
        bool live = false;
        std::uint64_t entries = 0;
        error = ReplayLog(location.logPath, &dump.data, &live, &entries, &problem);
    }
    if (error != kOk) {
        if (error == kTableCorrupt && !problem.empty()) return Fail(name, error, problem);
        if (error == kTableNotFound) return Fail(name, error, ErrorText(error));
        return Fail(name, error, tool_support::CannotRead(location.dbPath, error));
    }
    const Schema& schema = dump.data.schema;
    const int codePage = options.codePage >= 0 ? options.codePage : schema.codePage;
    if (!dump.codec.Select(codePage)) {
        return Fail(name, kTableCorrupt,
                    "the header names code page " + std::to_string(codePage) +
                        ", which iconv does not know: give the table's code page with --code-page=N");
    }
    bool hasBlobs = false;
    for (const Field& field : schema.fields) hasBlobs = hasBlobs || BlobType(field.type);
    if (hasBlobs) {
        // A missing .MB matters only for a value that is not in its record.
        std::uint8_t header[0x78] = {};
        std::uint32_t encryption = 0;
        const int fd = Io().Open(location.dbPath, FileIo::Mode::Read);
        if (fd >= 0) {
            FileHandle file(fd);
            if (Io().ReadAt(fd, 0, header, sizeof header) >= 0) encryption = TableEncryption(header, sizeof header);
        }
        const std::string mbPath = SidecarPath(location, "MB");
        error = dump.blobs.Open(mbPath, encryption, &problem);
        if (error == kTableCorrupt) return Fail(name, error, mbPath + ": " + problem);
        if (error != kOk && error != kTableNotFound) return Fail(name, error, tool_support::CannotRead(mbPath, error));
    }
    Output out;
    Header(dump, out);
    // After a value that cannot be read, the rest (a record cut off) is not written.
    if (int e = DumpRecords(dump, out)) return e;
    if (dump.sql) out.text += "COMMIT;\n";
    if (!out.Finish()) {
        std::fprintf(stderr, "tabledump: cannot write the %s: %s\n", dump.sql ? "SQL" : "CSV", std::strerror(errno));
        return 1;
    }
    return 0;
}

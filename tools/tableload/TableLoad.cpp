// tableload [--key=N] [--code-page=N] CSV TABLE: builds the Paradox table
// TABLE (TABLE.DB, and TABLE.PX when keyed) from a UTF-8 CSV file in the
// form tabledump prints. Field names and Alpha values are stored in the
// code page given (936, GB2312, by default), which the header names. A cell that is not a value of
// its field is refused with the file, its line and its field, and nothing
// is written: the table stays as it was.
//
// The CSV is read a record at a time: an unkeyed table is written as its
// records come (in blocks chosen for the file's count of lines, which no
// count of records exceeds), a keyed one is held (records only, no CSV) to
// be put in key order. The table is written the way the engine saves it, under the
// engine's lock: a table another program has open is refused (118).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TableCsv.h"
#include "ToolTable.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/TableLock.h"

using namespace platform::paradox;

namespace {

const char kUsage[] =
    "usage: tableload [--key=N] [--code-page=N] CSV TABLE\n"
    "Builds the Paradox table TABLE (TABLE.DB) from the UTF-8 CSV file CSV.\n"
    "TABLE is named as the system names tables: DATA\\GOODS or data/goods.\n"
    "The first row names the fields as NAME:TYPE, TYPE one of A1..A255, N, $, D, S;\n"
    "each further row is a record: dates YYYY-MM-DD, an empty cell for a blank value.\n"
    "  --key=N  the first N fields are the table's primary key (TABLE.PX is written;\n"
    "           records are kept in key order, a repeated key is refused).\n"
    "  --code-page=N  text is stored in code page N (936 GB2312, the default; 1251,\n"
    "           1252, 866, 437, ...), and the table's header names it.\n";

table_csv::TextCodec codec;

// Set by main before any row is read, since Refuse puts it at the head of its messages.
std::string csvName;

// The lines of the file (the last one counts without its line feed), read
// from where it stands; the file is put back there. ~0 when it cannot be
// read through (the blocks are then chosen for the most records).
std::uint64_t CountLines(std::FILE* in) {
    const long start = std::ftell(in);
    std::vector<char> buffer(1 << 20);
    std::uint64_t lines = 0;
    char last = '\n';
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        lines += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
        last = buffer[got - 1];
    }
    const bool failed = std::ferror(in) != 0 || start < 0 || std::fseek(in, start, SEEK_SET) != 0;
    if (failed) return ~std::uint64_t{0};
    return lines + (last != '\n' ? 1 : 0);
}

// Returns 1 so that main can print and leave in one statement.
int Fail(const std::string& what) {
    std::fprintf(stderr, "tableload: %s\n", what.c_str());
    return 1;
}

// A refused record: the file, the line and, when one field is at fault,
// its number and name.
int Refuse(int line, const Schema* schema, int field, const std::string& what) {
    std::string where = csvName + ": line " + std::to_string(line);
    if (field > 0) {
        where += ", field " + std::to_string(field);
        if (schema && field <= static_cast<int>(schema->fields.size())) {
            std::string name;
            const std::string& gb = schema->fields[static_cast<std::size_t>(field - 1)].name;
            where += " (" + codec.ToUtf8(gb.data(), gb.size()) + ")";
        }
    }
    return Fail(where + ": " + what);
}

// Records held for sorting, in slabs of about 1 MB so that growing never
// copies what is held.
class RecordSlabs {
  public:
    // recordSize divides here, so it must not be zero. With 100-byte records a slab holds 1048576
    // / 100 = 10485 of them; the floor of 1 covers a record larger than a slab.
    explicit RecordSlabs(std::size_t recordSize)
        : recordSize_(recordSize), perSlab_(std::max<std::size_t>(1, (1u << 20) / recordSize)) {}
    void Add(const std::uint8_t* record) {
        // True for the first record and whenever the last slab is full, so At(count_) below has
        // memory to point into.
        if (count_ % perSlab_ == 0)
            slabs_.push_back(std::make_unique<std::uint8_t[]>(perSlab_ * recordSize_));
        std::memcpy(At(count_), record, recordSize_);
        ++count_;
    }
    // The pointer stays good while more records are added, because only the list of slab pointers
    // is reallocated. With 10485 records a slab, record 10486 is in slab 1 at index 1. The index
    // is not checked.
    std::uint8_t* At(std::size_t i) const {
        return slabs_[i / perSlab_].get() + (i % perSlab_) * recordSize_;
    }
    std::size_t size() const { return count_; }

  private:
    std::size_t recordSize_;
    std::size_t perSlab_;
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
};

bool ParseSchema(const std::vector<std::string>& header, int line, int keyFields, Schema* schema) {
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string& cell = header[c];
        const int column = static_cast<int>(c + 1);
        std::size_t colon = cell.rfind(':');
        if (colon == std::string::npos)
            return Refuse(line, nullptr, column, "not NAME:TYPE: " + cell), false;
        Field field;
        if (!codec.FromUtf8(cell.substr(0, colon), &field.name) ||
            !FieldNameAcceptable(field.name)) {
            return Refuse(line, nullptr, column, "not a field name: " + cell.substr(0, colon)),
                   false;
        }
        for (const Field& other : schema->fields) {
            if (strcasecmp(other.name.c_str(), field.name.c_str()) == 0) {
                return Refuse(line, nullptr, column,
                              "a second field named " + cell.substr(0, colon)),
                       false;
            }
        }
        if (!ParseTypeText(cell.substr(colon + 1).c_str(), &field.type, &field.width)) {
            return Refuse(line, nullptr, column, "not a field type: " + cell.substr(colon + 1)),
                   false;
        }
        schema->fields.push_back(field);
    }
    if (schema->fields.empty() || schema->fields.size() > static_cast<std::size_t>(kMaxFields)) {
        return Refuse(line, nullptr, 0, "a table has 1 to 255 fields"), false;
    }
    if (keyFields > static_cast<int>(schema->fields.size())) {
        return Refuse(line, nullptr, 0, "--key is more than the fields"), false;
    }
    schema->keyFields = keyFields;
    schema->Layout();
    if (schema->recordSize > kMaxRecordSize)
        return Refuse(line, nullptr, 0, "the record is longer than 4090 bytes"), false;
    if (schema->KeySize() > kMaxKeySize)
        return Refuse(line, nullptr, 0, "the key is longer than 1350 bytes"), false;
    return true;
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
        if (std::strncmp(argv[i], "--code-page=", 12) == 0) {
            char* end = nullptr;
            const long n = std::strtol(argv[i] + 12, &end, 10);
            if (argv[i][12] == '\0' || *end != '\0' || n < 1 || n > 65535 || !codec.Select(static_cast<int>(n))) {
                std::fprintf(stderr, "tableload: %s: not a code page iconv knows\n", argv[i] + 12);
                std::fputs(kUsage, stderr);
                return 2;
            }
            continue;
        }
        arguments.push_back(argv[i]);
    }
    if (arguments.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    csvName = arguments[0];
    const std::string& tableName = arguments[1];
    std::FILE* in = std::fopen(csvName.c_str(), "rb");
    if (in == nullptr) return Fail("cannot read " + csvName + ": " + std::strerror(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, std::fclose);
    struct stat st {};
    const std::uint64_t csvSize =
        ::fstat(fileno(in), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;

    // Before the reader takes its first bytes, so that every line counts.
    const std::uint64_t lineCount = CountLines(in);
    table_csv::CsvReader reader(in);
    std::vector<std::string> row;
    int line = 0;
    std::string reason;
    if (!reader.Next(&row, &line, &reason))
        return Refuse(1, nullptr, 0, reason.empty() ? "no header row" : reason);
    Schema schema;
    if (!ParseSchema(row, line, keyFields, &schema)) return 1;
    schema.codePage = static_cast<std::uint16_t>(codec.codePage());

    TableLocation location;
    if (int e = tool_support::LocateToolTable(tableName, &location)) {
        if (e == kBadTableName) return Fail(tableName + ": " + tool_support::NotATableName(tableName));
        return Fail(tool_support::CannotWrite(tableName, e));
    }
    TableLock lock;
    if (lock.Acquire(location, true) != kOk) {
        return Fail(tableName + ": the table is open in another program (error 118)");
    }
    TableWriter writer(location.directory, location.dbPath, location.pxPath, location.stem);
    const std::uint32_t stamp = NextStamp(location.dbPath);
    const std::uint64_t capacity = Capacity(schema);
    if (!schema.Keyed()) {
        if (int e = writer.Begin(schema, stamp, std::min(lineCount, capacity)))
            return Fail(tool_support::CannotWrite(location.dbPath, e));
    }

    tool_support::Progress progress("tableload", csvSize);
    RecordSlabs held(static_cast<std::size_t>(schema.recordSize));
    std::vector<int> lines;  // of the held records
    std::vector<std::uint8_t> record(static_cast<std::size_t>(schema.recordSize));
    std::uint64_t records = 0;
    while (reader.Next(&row, &line, &reason)) {
        if (row.size() == 1 && row[0].empty()) continue;  // an empty line
        if (row.size() != schema.fields.size()) {
            return Refuse(line, &schema, 0,
                          std::to_string(row.size()) + " cells where the header has " +
                              std::to_string(schema.fields.size()));
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Field& field = schema.fields[c];
            if (!table_csv::ParseCell(field, row[c], record.data() + field.offset, &reason, codec)) {
                return Refuse(line, &schema, static_cast<int>(c + 1),
                              reason + ": \"" + row[c] + "\"");
            }
        }
        if (records >= capacity) {
            return Refuse(line, &schema, 0,
                          "the table is full (at most " + std::to_string(capacity) + " records)");
        }
        if (schema.Keyed()) {
            held.Add(record.data());
            lines.push_back(line);
        } else if (int e = writer.Add(record.data())) {
            if (e == kTableFull) return Refuse(line, &schema, 0, "the table is full");
            return Fail(tool_support::CannotWrite(location.dbPath, e));
        }
        ++records;
        progress.Update(records, reader.consumed());
    }
    if (!reason.empty()) return Refuse(line, &schema, 0, reason);

    if (schema.Keyed()) {
        // Key order; among equal keys the CSV's order, so that the repeat
        // named is the later line.
        std::vector<std::uint32_t> order(held.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
        const auto keySize = static_cast<std::size_t>(schema.KeySize());
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::memcmp(held.At(a), held.At(b), keySize) < 0;
        });
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (std::memcmp(held.At(order[i - 1]), held.At(order[i]), keySize) == 0) {
                return Refuse(
                    lines[order[i]], &schema, 0,
                    "the key is there already (line " + std::to_string(lines[order[i - 1]]) + ")");
            }
        }
        if (int e = writer.Begin(schema, stamp, held.size()))
            return Fail(tool_support::CannotWrite(location.dbPath, e));
        for (std::uint32_t i : order) {
            if (int e = writer.Add(held.At(i)))
                return Fail(tool_support::CannotWrite(location.dbPath, e));
        }
    }
    progress.Finish();
    if (int e = writer.Commit()) return Fail(tool_support::CannotWrite(location.dbPath, e));
    // The log of the table that was there is spent.
    Io().Remove(location.logPath);
    return 0;
}

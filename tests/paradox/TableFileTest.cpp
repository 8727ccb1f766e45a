// The files the engine writes are real Paradox tables: pxlib, reading them
// on its own, finds every value, blank and GB2312 byte; and the engine reads
// tables that pxlib wrote.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "PxlibWriter.h"
#include "TestMachine.h"
#include "platform/paradox/TableFile.h"
#include "store/Engine.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a predefined macro, Clang through __has_feature. The second
// test is nested because a preprocessor without __has_feature could not parse it as part of the
// first condition.
#define PXLIB_LEAKS_IGNORED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PXLIB_LEAKS_IGNORED 1
#endif
#endif
#ifdef PXLIB_LEAKS_IGNORED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// pxlib forgets some of its index memory (its own FIXMEs say so); that is
// not ours to report.
class PxlibLeaksIgnored {
public:
#ifdef PXLIB_LEAKS_IGNORED
    // LeakSanitizer ignores allocations made between the two calls, which must be paired. Tying
    // them to a scope keeps the pair whole on the early return in PxlibRead. Without the sanitizer
    // the class is empty, hence the [[maybe_unused]] where it is used.
    PxlibLeaksIgnored() { __lsan_disable(); }
    ~PxlibLeaksIgnored() { __lsan_enable(); }
#endif
};

// A file that cannot be opened gives an empty vector, not an error, so a test that indexes the
// result relies on the file having been written. Binary mode keeps the bytes free of newline
// translation.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a test puts into one record; a default value is blank.
struct Row {
    std::string goods;  // GB2312 bytes
    // The numbers carry a flag because 0 is a real value in a Paradox field and differs from
    // blank. The day needs none, since 0 stands for blank there.
    bool hasPrice = false;
    double price = 0;
    bool hasWeight = false;
    double weight = 0;
    std::int32_t day = 0;  // 0: blank
    bool hasUnits = false;
    std::int16_t units = 0;
};

// The blank patterns repeat every 5, 7, 3 and 4 rows. These periods share no factor, so any 420
// consecutive rows hold each combination of blank and filled fields. Row 0 has blank price, weight
// and day, but units that are present and 0. Names stay unique for i below 1000 only: 37 shares no
// factor with 1000, but row 1000 would get the goods of row 0 again.
Row MakeRow(int i) {
    Row row;
    const char* names[] = {"大米", "小麦粉", "食用油", "白砂糖"};
    // Unique keys whose sort order differs from the order of appending.
    row.goods = std::string(names[i % 4]) + std::to_string((i * 37) % 1000 + 1000);
    if (i % 5 != 0) {
        row.hasPrice = true;
        // Multiples of a quarter are exact in binary, so the prices can be compared with ==. Row 1
        // gives -12.75 and row 2 gives 25.0, which covers both signs of the encoding.
        row.price = (i % 2 ? -1.0 : 1.0) * (i * 12.25 + 0.5);
    }
    if (i % 7 != 0) {
        row.hasWeight = true;
        // Row 3 stores a real 0.0, which must come back as a value and not as a blank.
        row.weight = i == 3 ? 0.0 : i * 1e-3;
    }
    if (i % 3 != 0) row.day = 728051 + i;
    if (i % 4 != 1) {
        row.hasUnits = true;
        // Odd rows that have units are negative, such as -3 for row 3, and even ones are positive,
        // such as 2 for row 2.
        row.units = static_cast<std::int16_t>(i % 2 ? -i : i);
    }
    return row;
}

// Doubles are compared exactly, since a table stores their full eight bytes. The values behind a
// blank count too, so both sides must leave them at 0; DecodeWithPxlib resets price and weight for
// this reason.
bool operator==(const Row& a, const Row& b) {
    return a.goods == b.goods && a.hasPrice == b.hasPrice && a.price == b.price && a.hasWeight == b.hasWeight &&
           a.weight == b.weight && a.day == b.day && a.hasUnits == b.hasUnits && a.units == b.units;
}

// GoogleTest finds this through the namespace of Row and prints rows with it when a comparison
// fails. Of the goods it shows the length, not the bytes, so two different names of equal length
// look the same in the message.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{goods bytes " << r.goods.size() << " price " << (r.hasPrice ? std::to_string(r.price) : "-")
               << " weight " << (r.hasWeight ? std::to_string(r.weight) : "-") << " day " << r.day << " units "
               << (r.hasUnits ? std::to_string(r.units) : "-") << "}";
}

// With these types a record is 42 bytes long: GOODS at 0, PRICE at 20, WEIGHT at 28, DAY at 36 and
// UNITS at 40. DecodeWithPxlib and the byte tests use these offsets as plain numbers, so a change
// here must be carried over to them.
const char* const kNames[] = {"GOODS", "PRICE", "WEIGHT", "DAY", "UNITS"};
const char* const kTypes[] = {"A20", "$", "N", "D", "S"};

// Creates the table, appends the rows in the given order and closes it. With keyFields at 0 the
// table has no key and no .PX. An ASSERT that fails here ends this helper but not the test that
// called it; the caller goes on and fails at its own checks.
void WriteRows(const char* table, const std::vector<Row>& rows, int keyFields) {
    ASSERT_EQ(keyFields ? TableCreateKeyed(table, 5, kNames, kTypes, keyFields) : TableCreate(table, 5, kNames, kTypes), 0);
    TableHandle handle;
    RecordHandle record;
    ASSERT_EQ(TableOpen(table, &handle, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(handle, &record), 0);
    for (const Row& row : rows) {
        // Blank fields are simply not put below, so the buffer has to be emptied for each row;
        // otherwise a value of the row before would stay in them.
        RecordBufferEmpty(record);
        PutAlpha(record, 1, row.goods.c_str());
        if (row.hasPrice) PutDouble(record, 2, row.price);
        if (row.hasWeight) PutDouble(record, 3, row.weight);
        if (row.day) PutDate(record, 4, row.day);
        if (row.hasUnits) PutShort(record, 5, row.units);
        ASSERT_EQ(RecordAppend(handle, record), 0);
    }
    ASSERT_EQ(TableClose(handle), 0);
}

// pxlib, reading the file by itself. Longs and dates are decoded here from
// the bytes: pxlib's long reader is not trustworthy on 64-bit.
struct PxlibTable {
    // The first three vectors run in parallel, one element per field. The records are the raw
    // bytes as stored, still in Paradox encoding.
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<int> widths;
    std::vector<std::vector<std::uint8_t>> records;
};

// Shared by all reads: PxlibRead clears it first and CollectError adds to it, so it tells of the
// latest read alone. DecodeWithPxlib makes its document without this callback and leaves it
// untouched.
std::string PxlibErrors;

void CollectError(pxdoc_t*, int, const char* message, void*) { PxlibErrors += message; PxlibErrors += "\n"; }

// Reads the whole table into out, through the primary index if indexPath is given. On false, out
// may be partly filled: a bad index still leaves the field descriptions but no records. Names,
// types and records are appended, so out should start empty.
bool PxlibRead(const std::string& path, PxlibTable* out, const std::string& indexPath = "") {
    [[maybe_unused]] PxlibLeaksIgnored ignored;
    PxlibErrors.clear();
    pxdoc_t* doc = PX_new2(CollectError, nullptr, nullptr, nullptr);
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return false;
    }
    bool ok = true;
    pxdoc_t* index = nullptr;
    if (!indexPath.empty()) {
        index = PX_new2(CollectError, nullptr, nullptr, nullptr);
        // The order matters: the index file must be open before its entries can be read, and read
        // before it can be attached to the table. The && chain stops at the first step that fails,
        // and the record loop below then does not run.
        ok = PX_open_file(index, indexPath.c_str()) == 0 && PX_read_primary_index(index) == 0 &&
             PX_add_primary_index(doc, index) == 0;
    }
    int fields = PX_get_num_fields(doc);
    for (int i = 0; i < fields; ++i) {
        pxfield_t* f = PX_get_field(doc, i);
        out->names.push_back(f->px_fname);
        out->types.push_back(f->px_ftype);
        out->widths.push_back(f->px_flen);
    }
    int count = PX_get_num_records(doc);
    std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int i = 0; ok && i < count; ++i) {
        // A failed record is still appended, with whatever the buffer holds, but ok ends the loop
        // before the next one and the caller sees false.
        if (PX_get_record(doc, i, buffer.data()) == nullptr) ok = false;
        out->records.emplace_back(buffer.begin(), buffer.end());
    }
    // The index was attached to the table, so the table is closed first and the index after it.
    PX_close(doc);
    PX_delete(doc);
    if (index) {
        PX_close(index);
        PX_delete(index);
    }
    return ok;
}

// Turns one 42-byte record of the WriteRows layout back into a Row. The bytes are taken by value
// because pxlib's getters want a non-const pointer. A getter result above 0 means that a value is
// there; anything else is taken as blank.
Row DecodeWithPxlib(std::vector<std::uint8_t> bytes) {
    pxdoc_t* doc = PX_new();
    Row row;
    char* alpha = nullptr;
    if (PX_get_data_alpha(doc, reinterpret_cast<char*>(bytes.data()), 20, &alpha) > 0) {
        row.goods = alpha;
        // pxlib allocated the string with the document's allocator, so it has to be released
        // through the same document, before PX_delete.
        doc->free(doc, alpha);
    }
    row.hasPrice = PX_get_data_double(doc, reinterpret_cast<char*>(bytes.data() + 20), 8, &row.price) > 0;
    row.hasWeight = PX_get_data_double(doc, reinterpret_cast<char*>(bytes.data() + 28), 8, &row.weight) > 0;
    const std::uint8_t* d = bytes.data() + 36;
    // Dates are stored high byte first with the sign bit flipped: 80 0B 1B F3 becomes 0x000B1BF3,
    // which is 728051. The first byte is widened to unsigned before the shift, since 0x80 << 24
    // does not fit a signed int.
    std::uint32_t day = (std::uint32_t{d[0]} << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
    // Four zero bytes mean blank. They must be tested before the sign bit is flipped, since a
    // stored day 0 would be 80 00 00 00.
    row.day = day == 0 ? 0 : static_cast<std::int32_t>(day ^ 0x80000000u);
    short units = 0;
    row.hasUnits = PX_get_data_short(doc, reinterpret_cast<char*>(bytes.data() + 40), 2, &units) > 0;
    row.units = units;
    // A getter may have written to the variable of a blank field; rows made by MakeRow hold 0
    // there, and operator== compares it.
    if (!row.hasPrice) row.price = 0;
    if (!row.hasWeight) row.weight = 0;
    PX_delete(doc);
    return row;
}

// The parameter is the number of key fields, 0 or 1. Tests declared with TEST_F share the fixture
// but run once without a parameter, so they must not call GetParam. The machine member is
// constructed before SetUp and destroyed after TearDown, so it spans the engine's whole life.
class PxlibOracleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 0); }
    void TearDown() override { EngineExit(); }
    testing_support::TestMachine machine_;
};

TEST_P(PxlibOracleTest, PxlibReadsEveryValueWeWrite) {
    const int keyFields = GetParam();
    std::vector<Row> rows;
    // At 42 bytes a record, a 4 KB block has 4090 bytes for records and holds 97 of them, so 700
    // records need at least eight blocks.
    for (int i = 0; i < 700; ++i) rows.push_back(MakeRow(i));  // several 4 KB blocks
    WriteRows("GOODS", rows, keyFields);
    if (keyFields) {
        // A keyed table comes back in key order, while the rows were appended in another. The
        // comparison pads both names with zeros to the 20 bytes of the field and compares them as
        // unsigned bytes, which is how they lie in the file. Without a key the order of appending
        // is expected.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            char x[21] = {}, y[21] = {};
            std::memcpy(x, a.goods.data(), a.goods.size());
            std::memcpy(y, b.goods.data(), b.goods.size());
            return std::memcmp(x, y, 20) < 0;
        });
    }
    PxlibTable table;
    ASSERT_TRUE(PxlibRead("GOODS.DB", &table, keyFields ? "GOODS.PX" : "")) << PxlibErrors;
    EXPECT_EQ(table.names, (std::vector<std::string>{"GOODS", "PRICE", "WEIGHT", "DAY", "UNITS"}));
    EXPECT_EQ(table.types, (std::vector<int>{pxfAlpha, pxfCurrency, pxfNumber, pxfDate, pxfShort}));
    EXPECT_EQ(table.widths, (std::vector<int>{20, 8, 8, 4, 2}));
    ASSERT_EQ(table.records.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(DecodeWithPxlib(table.records[i]), rows[i]) << "record " << i;
    }
    EXPECT_EQ(PxlibErrors, "");
}

INSTANTIATE_TEST_SUITE_P(Unkeyed, PxlibOracleTest, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Keyed, PxlibOracleTest, ::testing::Values(1));

// Checks the raw bytes without pxlib, so that an encoding both libraries misread in the same way
// would still show. The header's numbers are little-endian, the field values big-endian with the
// sign bit flipped.
TEST_F(PxlibOracleTest, TheBytesFollowTheFormat) {
    Row row;
    row.goods = "AB";
    row.day = 728051;  // 1994-05-03
    row.hasUnits = true;
    row.units = 1;
    WriteRows("ONE", {row}, 0);
    std::vector<std::uint8_t> file = ReadBytes("ONE.DB");
    ASSERT_GE(file.size(), 0x800u + 4096u);
    EXPECT_EQ(file[0x04], 2) << "unkeyed";
    EXPECT_EQ(file[0x39], 9) << "Paradox 4.x";
    const std::uint8_t* block = &file[file[2] | (file[3] << 8)];
    // The size word is the offset of the last record, (count - 1) * record size: 0 for one record,
    // 42 for two. It therefore cannot be 0 for an empty block; that case has a negative value.
    EXPECT_EQ(block[4] | (block[5] << 8), 0) << "one record: size word 0";
    const std::uint8_t* record = block + 6;
    // 728051 is 0x000B1BF3; flipping the sign bit makes the first byte 0x80. In the same way the
    // short 1 is stored as 80 01.
    EXPECT_EQ(std::vector<std::uint8_t>(record + 36, record + 40), (std::vector<std::uint8_t>{0x80, 0x0B, 0x1B, 0xF3}));
    EXPECT_EQ(std::vector<std::uint8_t>(record + 40, record + 42), (std::vector<std::uint8_t>{0x80, 0x01}));
    EXPECT_EQ(std::vector<std::uint8_t>(record + 20, record + 36), std::vector<std::uint8_t>(16, 0)) << "blanks are zero";
    // The length is given for both strings because the zero after AB is part of what is compared:
    // alpha values are padded with zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 3), std::string("AB\0", 3));
}

// The blocks of a file in chain order, from the header's first block: each
// names the block after it (the last 0) and the block before it (the first
// 0), as readers that walk the chain either way take them; the header names
// the first and the last. Returns how many blocks the chain holds.
std::size_t ExpectBlocksLinked(const std::vector<std::uint8_t>& file, const char* what) {
    // The failures are EXPECTs because ASSERT cannot be used in a function that returns a value.
    // The check is stricter than a chain needs to be: the blocks must follow each other in file
    // order, so block n names n + 1 and n - 1. The file must hold at least its header.
    SCOPED_TRACE(what);
    auto le16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8)); };
    const std::size_t header = le16(2);
    const std::size_t blockSize = file[5] * 1024u;
    const std::uint32_t blocks = le16(0x0C);
    EXPECT_EQ(le16(0x0E), blocks > 0 ? 1u : 0u) << "first block";
    EXPECT_EQ(le16(0x10), blocks) << "last block";
    std::uint32_t previous = 0;
    std::size_t walked = 0;
    // A damaged chain may run in a circle. The bound ends the walk after at most blocks + 1 steps,
    // and the count compared below then differs from the header's.
    for (std::uint32_t number = le16(0x0E); number != 0 && walked <= blocks; ++walked) {
        // Block numbers start at 1, so block 1 lies directly after the header. With a 2048-byte
        // header and 4096-byte blocks, block 3 starts at 2048 + 2 * 4096 = 10240.
        const std::size_t at = header + (number - 1) * blockSize;
        // The six bytes are the block's own header: next block, previous block and size word. The
        // links are read only if all of it lies within the file.
        if (at + 6 > file.size()) {
            ADD_FAILURE() << "block " << number << " lies past the end of the file";
            break;
        }
        EXPECT_EQ(le16(at + 2), previous) << "the block before block " << number;
        EXPECT_EQ(le16(at), number < blocks ? number + 1 : 0u) << "the block after block " << number;
        previous = number;
        number = le16(at);
    }
    EXPECT_EQ(walked, blocks) << "blocks in the chain";
    return walked;
}

TEST_P(PxlibOracleTest, EveryBlockNamesTheBlocksBeforeAndAfterIt) {
    const int keyFields = GetParam();
    std::vector<Row> rows;
    for (int i = 0; i < 700; ++i) rows.push_back(MakeRow(i));
    WriteRows("CHAIN", rows, keyFields);
    EXPECT_GE(ExpectBlocksLinked(ReadBytes("CHAIN.DB"), "CHAIN.DB"), 3u);
}

// A block may be filled to its last byte: one-field short tables of as many
// records as a block holds, one fewer and one more, are written, read back
// whole by the engine and by pxlib, and opened again after a change.
TEST_F(PxlibOracleTest, BlocksFilledToTheirLastByteAreReadBackWhole) {
    const int blockSize = platform::paradox::DataBlockSize(2);
    // Six bytes of a block are its header. With 4096-byte blocks this gives 4090 / 2 = 2045
    // records; the assertion below makes sure that no byte is left over, without which the test
    // would miss its point.
    const int perBlock = (blockSize - 6) / 2;
    ASSERT_EQ(perBlock * 2, blockSize - 6) << "two-byte records fill a block exactly";
    const char* names[] = {"N"};
    const char* types[] = {"S"};
    // The values run from -15000 to 14999 and do not repeat within 30000 records, so a record lost
    // or shifted at a block boundary shows. -32768 is avoided by this range: it would be stored as
    // two zero bytes, which is a blank.
    auto valueOf = [](int i) { return static_cast<std::int16_t>(i % 30000 - 15000); };
    // For 2045 records a block the sizes are 2044, 2045, 2046 and 4090: one free place, exactly
    // full, one record in a second block, and two full blocks.
    for (int records : {perBlock - 1, perBlock, perBlock + 1, 2 * perBlock}) {
        SCOPED_TRACE(std::to_string(records) + " records, " + std::to_string(perBlock) + " a block");
        ASSERT_EQ(TableCreate("FULL", 1, names, types), 0);
        TableHandle table;
        RecordHandle record;
        ASSERT_EQ(TableOpen("FULL", &table, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(table, &record), 0);
        for (int i = 0; i < records; ++i) {
            ASSERT_EQ(PutShort(record, 1, valueOf(i)), 0);
            ASSERT_EQ(RecordAppend(table, record), 0);
        }
        ASSERT_EQ(TableClose(table), 0);
        const std::vector<std::uint8_t> file = ReadBytes("FULL.DB");
        ASSERT_GT(file.size(), 0x10u);
        EXPECT_EQ(file[5] * 1024, blockSize);
        // The division rounds up: 2046 records at 2045 a block need (2046 + 2044) / 2045 = 2
        // blocks, while 2045 need 1. A full block must not be followed by an empty one.
        EXPECT_EQ(ExpectBlocksLinked(file, "FULL.DB"), static_cast<std::size_t>((records + perBlock - 1) / perBlock));

        // The first round reads the file as the appends left it, the second as the update at the
        // end of the first round left it.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(TableOpen("FULL", &table, 0, 0), 0) << "round " << round;
            ASSERT_EQ(RecordBufferOpen(table, &record), 0);
            std::int32_t count = 0;
            RecordCount(table, &count);
            ASSERT_EQ(count, records) << "round " << round;
            for (int i = 0; i < records; ++i) {
                ASSERT_EQ(RecordGet(table, record), 0);
                std::int16_t value = 0;
                GetShort(record, 1, &value);
                ASSERT_EQ(value, valueOf(i)) << "record " << i << ", round " << round;
                RecordNext(table);
            }
            // Written again: the last record changed, the table as full as before.
            ASSERT_EQ(RecordGoto(table, records), 0);
            ASSERT_EQ(RecordGet(table, record), 0);
            // The value stays the same; the update is there to have the table written again at its
            // full size.
            ASSERT_EQ(PutShort(record, 1, valueOf(records - 1)), 0);
            ASSERT_EQ(RecordUpdate(table, record), 0);
            ASSERT_EQ(TableClose(table), 0);
        }
        PxlibTable read;
        ASSERT_TRUE(PxlibRead("FULL.DB", &read)) << PxlibErrors;
        ASSERT_EQ(read.records.size(), static_cast<std::size_t>(records));
        // These are the places where an error at a boundary shows: the first record, the last two
        // of the first block, and the last of the table. With perBlock - 1 records the index
        // perBlock - 1 does not exist and is skipped.
        for (int i : {0, perBlock - 2, perBlock - 1, records - 1}) {
            if (i < 0 || i >= records) continue;
            const std::vector<std::uint8_t>& r = read.records[static_cast<std::size_t>(i)];
            EXPECT_EQ(static_cast<std::int16_t>(((r[0] << 8) | r[1]) ^ 0x8000), valueOf(i)) << "record " << i;
        }
        // The next size creates a table of the same name, so this one has to go first.
        ASSERT_EQ(TableDelete("FULL"), 0);
    }
}

TEST_F(PxlibOracleTest, IndexesOfSeveralLevelsAreReadByPxlib) {
    // Wide keys: few entries a block, so the index needs two levels.
    const char* names[] = {"CODE", "VALUE"};
    // An index entry is the 200-byte key and 6 bytes more, so a 4 KB block holds 4090 / 206 = 19
    // of them. Records of 208 bytes also fit 19 to a block, so 1200 records need at least 64 data
    // blocks, far more than a single root block can name.
    const char* types[] = {"A200", "N"};
    ASSERT_EQ(TableCreateKeyed("WIDE", 2, names, types, 1), 0);
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("WIDE", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (int i = 0; i < 1200; ++i) {
        // 7919 shares no factor with 100000, so the codes are unique for these i, and they arrive
        // out of key order. Adding 100000 gives them all six digits.
        std::string code = "K" + std::to_string((i * 7919) % 100000 + 100000);
        PutAlpha(record, 1, code.c_str());
        PutDouble(record, 2, i);
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    ASSERT_EQ(TableClose(table), 0);
    std::vector<std::uint8_t> index = ReadBytes("WIDE.PX");
    EXPECT_EQ(index[0x20], 2) << "levels";
    EXPECT_GE(ExpectBlocksLinked(index, "WIDE.PX"), 3u);
    PxlibTable read;
    ASSERT_TRUE(PxlibRead("WIDE.DB", &read, "WIDE.PX")) << PxlibErrors;
    ASSERT_EQ(read.records.size(), 1200u);
    // A strict less-than proves two things at once: the records are in key order, and none is
    // returned twice through the index.
    for (std::size_t i = 1; i < read.records.size(); ++i) {
        ASSERT_LT(std::memcmp(read.records[i - 1].data(), read.records[i].data(), 200), 0) << i;
    }
    EXPECT_EQ(TableOpen("WIDE", &table, 0, 0), 0) << "and our own reader accepts it";
}

TEST_F(PxlibOracleTest, TheEngineReadsTablesPxlibWrote) {
    ASSERT_TRUE(PxlibWrite("PXLIB.DB", 300));
    TableHandle table;
    RecordHandle record;
    // The name is given in lower case and without an extension; the engine has to find PXLIB.DB
    // from it.
    ASSERT_EQ(TableOpen("pxlib", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    std::int32_t count = 0;
    RecordCount(table, &count);
    ASSERT_EQ(count, 300);
    char type[5];
    FieldType(table, 5, sizeof type, type);
    EXPECT_STREQ(type, "$");
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(RecordGet(table, record), 0);
        char name[11];
        GetAlpha(record, 1, sizeof name, name);
        EXPECT_EQ(std::string(name), "N" + std::to_string(i));
        // The start value is neither of the two answers, so a call that left it untouched would
        // fail the check in odd and even records alike.
        int blank = -1;
        FieldIsBlank(record, 2, &blank);
        EXPECT_EQ(blank, i % 2 == 0 ? 0 : 1) << i;
        std::int16_t qty = 0;
        GetShort(record, 2, &qty);
        if (i % 2 == 0) {
            EXPECT_EQ(qty, i - 50);
        }
        double amount = -1, price = 0;
        GetDouble(record, 3, &amount);
        GetDouble(record, 5, &price);
        EXPECT_EQ(amount, i * 0.5);
        EXPECT_EQ(price, -i * 1.25);
        std::int32_t day = 0;
        GetDate(record, 4, &day);
        EXPECT_EQ(day, 728051 + i);
        RecordNext(table);
    }
    // Changing it writes it as our own table, which pxlib still reads.
    ASSERT_EQ(RecordFirst(table), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    ASSERT_EQ(TableClose(table), 0);
    PxlibTable reread;
    ASSERT_TRUE(PxlibRead("PXLIB.DB", &reread)) << PxlibErrors;
    EXPECT_EQ(reread.records.size(), 299u);
}

// Edits the file by hand, because deleting records through the engine would not leave a gap like
// this on request. The reader has to step over the emptied block and begin with the second one.
TEST_F(PxlibOracleTest, EmptyBlocksInTheChainHoldNoRecords) {
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(MakeRow(i));
    WriteRows("GAPS", rows, 0);
    std::vector<std::uint8_t> file = ReadBytes("GAPS.DB");
    const int headerSize = file[2] | (file[3] << 8);
    const int recordSize = file[0] | (file[1] << 8);
    std::uint8_t* block = &file[static_cast<std::size_t>(headerSize)];
    // The inverse of the size word: for 42-byte records a word of 4032 gives 4032 / 42 + 1 = 97
    // records.
    const int firstCount = static_cast<std::int16_t>(block[4] | (block[5] << 8)) / recordSize + 1;
    // Empty block 1 the way the format does: its size word is -recordSize.
    auto empty = static_cast<std::uint16_t>(-recordSize);
    block[4] = static_cast<std::uint8_t>(empty);
    block[5] = static_cast<std::uint8_t>(empty >> 8);
    // The header's record count must agree with what the chain still holds. It is a 32-bit
    // little-endian number at offset 6, hence the four bytes below.
    std::uint32_t records = 200 - static_cast<std::uint32_t>(firstCount);
    for (int i = 0; i < 4; ++i) file[6 + i] = static_cast<std::uint8_t>(records >> (8 * i));
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before TableOpen reads it.
    std::ofstream("GAPS.DB", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("GAPS", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    std::int32_t count = 0;
    RecordCount(table, &count);
    EXPECT_EQ(count, static_cast<std::int32_t>(records));
    ASSERT_EQ(RecordGet(table, record), 0);
    char goods[21];
    GetAlpha(record, 1, sizeof goods, goods);
    // Without a key the rows are stored in the order of appending, so the first record of block 2
    // is the row right after those that block 1 held.
    EXPECT_EQ(std::string(goods), rows[static_cast<std::size_t>(firstCount)].goods);
}

// A table another program wrote with records too long for 4 KB blocks:
// fields of alpha width, each record's field f holding "r<record>f<f>".
std::vector<std::uint8_t> CraftWideTable(int fields, int width, int sizeCode, int records) {
    const int recordSize = fields * width;
    const int blockSize = sizeCode * 1024;
    const int perBlock = (blockSize - 6) / recordSize;
    const int blocks = (records + perBlock - 1) / perBlock;
    std::vector<std::uint8_t> h(0x78 + 2 * fields + 4 + 4 * fields + 79);
    // Works with offsets into h and not with pointers, because the vector grows while the names
    // are added and may move.
    auto put16 = [&](std::size_t at, int v) {
        h[at] = static_cast<std::uint8_t>(v);
        h[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    for (int f = 0; f < fields; ++f) {
        h[0x78 + 2 * static_cast<std::size_t>(f)] = 0x01;
        h[0x78 + 2 * static_cast<std::size_t>(f) + 1] = static_cast<std::uint8_t>(width);
        std::string name = "FIELD" + std::to_string(f + 1);
        h.insert(h.end(), name.begin(), name.end());
        h.push_back(0);
    }
    // Rounds the header up to a multiple of 2 KB, with at least one byte to spare. This has to
    // come before the header size is stored at offset 2, and after all names are in.
    h.resize((h.size() / 0x800 + 1) * 0x800);
    put16(0x00, recordSize);
    put16(0x02, static_cast<int>(h.size()));
    h[0x04] = 2;
    h[0x05] = static_cast<std::uint8_t>(sizeCode);
    put16(0x06, records);
    put16(0x0A, blocks);
    put16(0x0C, blocks);
    put16(0x0E, blocks > 0 ? 1 : 0);
    put16(0x10, blocks);
    put16(0x21, fields);
    h[0x39] = 9;
    std::vector<std::uint8_t> file = h;
    for (int b = 0; b < blocks; ++b) {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
        const int count = std::min(perBlock, records - b * perBlock);
        // Here b counts from 0 while block numbers start at 1: this is block b + 1, the next one b
        // + 2, the previous one b. The last block has 0 as next, the first has 0 as previous.
        block[0] = static_cast<std::uint8_t>(b + 1 < blocks ? b + 2 : 0);
        block[2] = static_cast<std::uint8_t>(b);
        // In the example of five records, block 1 holds three and gets 2 * 10200 = 20400; block 2
        // holds two and gets 10200.
        const auto sizeWord = static_cast<std::uint16_t>((count - 1) * recordSize);
        block[4] = static_cast<std::uint8_t>(sizeWord);
        block[5] = static_cast<std::uint8_t>(sizeWord >> 8);
        for (int r = 0; r < count; ++r) {
            for (int f = 0; f < fields; ++f) {
                std::string value = "r" + std::to_string(b * perBlock + r) + "f" + std::to_string(f + 1);
                // The rest of the field stays zero from the vector's construction, which is the
                // padding of a short alpha value. Record 3 opens the second block, so its first
                // field, "r3f1", lies at offset 6 there.
                std::memcpy(&block[6 + static_cast<std::size_t>(r * recordSize + f * width)], value.data(), value.size());
            }
        }
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

TEST_F(PxlibOracleTest, TablesWithRecordsLongerThanA4KBBlockAreChangedAndWrittenAnew) {
    constexpr int kFields = 40, kWidth = 255;
    std::vector<std::uint8_t> crafted = CraftWideTable(kFields, kWidth, 32, 5);
    std::ofstream("WIDE.DB", std::ios::binary)
        .write(reinterpret_cast<const char*>(crafted.data()), static_cast<std::streamsize>(crafted.size()));
    // What each record's fields should hold, as text.
    std::vector<std::vector<std::string>> expected(5);
    for (int r = 0; r < 5; ++r) {
        for (int f = 1; f <= kFields; ++f) expected[r].push_back("r" + std::to_string(r) + "f" + std::to_string(f));
    }
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("WIDE", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    ASSERT_EQ(RecordGoto(table, 2), 0);
    ASSERT_EQ(RecordGet(table, record), 0);
    ASSERT_EQ(PutAlpha(record, 1, "appended"), 0);
    ASSERT_EQ(RecordAppend(table, record), 0);
    expected.push_back(expected[1]);
    expected.back()[0] = "appended";
    ASSERT_EQ(RecordGoto(table, 4), 0);
    ASSERT_EQ(RecordGet(table, record), 0);
    // The value takes up the full width, so the file holds no zero after it. Reading it back needs
    // a buffer of kWidth + 1 bytes here and strnlen on the raw record further down.
    ASSERT_EQ(PutAlpha(record, kFields, std::string(kWidth, 'u').c_str()), 0);
    ASSERT_EQ(RecordUpdate(table, record), 0);
    expected[3].back() = std::string(kWidth, 'u');
    // The delete comes last because it moves all later records up by one; the numbers used above
    // are those from before it.
    ASSERT_EQ(RecordGoto(table, 1), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    expected.erase(expected.begin());
    ASSERT_EQ(TableClose(table), 0);

    ASSERT_EQ(TableOpen("WIDE", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    std::vector<std::vector<std::string>> found;
    if (RecordFirst(table) == 0) {
        do {
            EXPECT_EQ(RecordGet(table, record), 0);
            found.emplace_back();
            for (int f = 1; f <= kFields; ++f) {
                char value[kWidth + 1];
                GetAlpha(record, f, sizeof value, value);
                found.back().push_back(value);
            }
        } while (RecordNext(table) == 0);
    }
    EXPECT_EQ(found, expected);
    ASSERT_EQ(TableClose(table), 0);

    std::vector<std::uint8_t> written = ReadBytes("WIDE.DB");
    ASSERT_GT(written.size(), 6u);
    // A record of 10200 bytes does not fit the 8186 bytes an 8 KB block has for records but fits
    // the 16378 of a 16 KB block. The file came with 32 KB blocks, so this also shows that the
    // block size was chosen anew.
    EXPECT_EQ(written[5], 16) << "the smallest block that holds a record";
    PxlibTable read;
    ASSERT_TRUE(PxlibRead("WIDE.DB", &read)) << PxlibErrors;
    ASSERT_EQ(read.records.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (int f = 0; f < kFields; ++f) {
            const char* bytes = reinterpret_cast<const char*>(read.records[r].data()) + f * kWidth;
            EXPECT_EQ(std::string(bytes, strnlen(bytes, kWidth)), expected[r][static_cast<std::size_t>(f)])
                << "record " << r << " field " << f + 1;
        }
    }
    EXPECT_EQ(PxlibErrors, "");
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The records of a table as the engine reads them, and whether it takes
// its .PX for an index of it.
struct EngineRead {
    // Starts as a failure, so a default object cannot pass for a successful read.
    int result = -1;
    bool stale = false;
    std::vector<std::vector<std::uint8_t>> records;
};

// Calls the loader directly and not TableOpen, because opening a keyed table writes a missing
// index again and the stale flag could then not be observed.
EngineRead ReadWithEngine(const std::string& db, const std::string& px) {
    EngineRead read;
    platform::paradox::TableData data;
    read.result = platform::paradox::LoadTableFiles(db, px, &data, &read.stale);
    const auto size = static_cast<std::size_t>(data.schema.recordSize);
    // The loader keeps the records in runs of adjacent memory; they are cut into single records
    // here so that they compare with PxlibTable::records.
    data.records.ForEachRun([&](const std::uint8_t* run, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) read.records.emplace_back(run + i * size, run + (i + 1) * size);
    });
    return read;
}

// Where the records of the last block of a .DB (or the entries of the last
// block of a .PX) end.
std::size_t EndOfLastBlock(const std::vector<std::uint8_t>& file) {
    const std::size_t header = file[2] | (file[3] << 8);
    const std::size_t blockSize = file[5] * 1024u;
    const std::size_t blocks = file[0x0C] | (file[0x0D] << 8);
    const std::size_t recordSize = file[0] | (file[1] << 8);
    const std::uint8_t* last = &file[header + (blocks - 1) * blockSize];
    const int sizeWord = static_cast<std::int16_t>(last[4] | (last[5] << 8));
    return header + (blocks - 1) * blockSize + 6 + static_cast<std::size_t>(sizeWord) + recordSize;
}

// Other writers may end a file after the last record of its last block:
// pxlib reads such files, and so does the engine, value for value.
TEST_P(PxlibOracleTest, TablesWhoseLastBlockIsNotPaddedAreReadAsPxlibReadsThem) {
    const int keyFields = GetParam();
    std::vector<Row> rows;
    for (int i = 0; i < 700; ++i) rows.push_back(MakeRow(i));
    WriteRows("CUT", rows, keyFields);
    std::vector<std::uint8_t> db = ReadBytes("CUT.DB");
    const std::size_t end = EndOfLastBlock(db);
    // Were the last block full, cutting at its end would change nothing and the test would prove
    // nothing.
    ASSERT_LT(end, db.size()) << "the last block has room to spare";
    db.resize(end);
    WriteFileBytes("CUT.DB", db);
    if (keyFields) {
        std::vector<std::uint8_t> px = ReadBytes("CUT.PX");
        px.resize(EndOfLastBlock(px));
        WriteFileBytes("CUT.PX", px);
    }
    PxlibTable oracle;
    ASSERT_TRUE(PxlibRead("CUT.DB", &oracle, keyFields ? "CUT.PX" : "")) << PxlibErrors;
    EngineRead ours = ReadWithEngine("CUT.DB", "CUT.PX");
    ASSERT_EQ(ours.result, 0);
    EXPECT_FALSE(ours.stale) << "an index whose last block is not padded is still the table's index";
    ASSERT_EQ(ours.records.size(), 700u);
    EXPECT_EQ(ours.records, oracle.records);
    TableHandle table;
    ASSERT_EQ(TableOpen("CUT", &table, 0, 0), 0);
    EXPECT_EQ(TableClose(table), 0);
}

// The .DB of a keyed table is the truth: without its .PX it opens, the open
// writes the index again, and pxlib reads the table through it.
TEST_F(PxlibOracleTest, AKeyedTableWithoutItsIndexOpensAndTheNextSaveWritesIt) {
    std::vector<Row> rows;
    for (int i = 0; i < 700; ++i) rows.push_back(MakeRow(i));
    WriteRows("NOPX", rows, 1);
    ASSERT_EQ(std::remove("NOPX.PX"), 0);
    PxlibTable oracle;
    ASSERT_TRUE(PxlibRead("NOPX.DB", &oracle)) << PxlibErrors;
    // This read has to come before TableOpen below, which writes the index and so ends the state
    // being tested.
    EngineRead ours = ReadWithEngine("NOPX.DB", "NOPX.PX");
    ASSERT_EQ(ours.result, 0);
    EXPECT_TRUE(ours.stale);
    EXPECT_EQ(ours.records, oracle.records);

    // The first open writes it, before any change.
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("NOPX", &table, 0, 0), 0);
    {
        PxlibTable opened;
        ASSERT_TRUE(PxlibRead("NOPX.DB", &opened, "NOPX.PX")) << PxlibErrors;
        EXPECT_EQ(opened.records, oracle.records);
    }
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    ASSERT_EQ(RecordGoto(table, 5), 0);
    ASSERT_EQ(RecordGet(table, record), 0);
    ASSERT_EQ(PutDouble(record, 3, 42.5), 0);
    ASSERT_EQ(RecordUpdate(table, record), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_TRUE(std::ifstream("NOPX.PX").good()) << "written at the save";
    EngineRead saved = ReadWithEngine("NOPX.DB", "NOPX.PX");
    EXPECT_FALSE(saved.stale);
    PxlibTable through;
    ASSERT_TRUE(PxlibRead("NOPX.DB", &through, "NOPX.PX")) << PxlibErrors;
    EXPECT_EQ(PxlibErrors, "");
    ASSERT_EQ(through.records.size(), 700u);
    EXPECT_EQ(through.records, saved.records);
    // Record number 5 is index 4. The update changed WEIGHT, which is not part of the key, so the
    // record kept its place.
    EXPECT_EQ(DecodeWithPxlib(through.records[4]).weight, 42.5);
}

// An index of the table laid out as this engine never writes one: blocks
// of 1 KB and three levels, each upper entry naming the block below.
std::vector<std::uint8_t> IndexByHand(const std::vector<std::uint8_t>& db, int keySize, std::size_t fanout) {
    const std::size_t header = db[2] | (db[3] << 8);
    const std::size_t blockSize = db[5] * 1024u;
    const std::size_t recordSize = db[0] | (db[1] << 8);
    struct Entry {
        std::vector<std::uint8_t> key;
        std::uint32_t pointer;
        std::uint32_t count;
    };
    std::vector<Entry> level;
    // Follows the chain of the data blocks and not their place in the file, so the leaves come in
    // key order. An entry takes the key of the block's first record, which is why the key fields
    // must open the record.
    for (std::uint32_t number = db[0x0E] | (db[0x0F] << 8); number != 0;) {
        const std::uint8_t* block = &db[header + (number - 1) * blockSize];
        const auto count = static_cast<std::uint32_t>(static_cast<std::int16_t>(block[4] | (block[5] << 8)) / static_cast<int>(recordSize) + 1);
        level.push_back({std::vector<std::uint8_t>(block + 6, block + 6 + keySize), number, count});
        number = block[0] | (block[1] << 8);
    }
    // After the key come three shorts: the block number, the record count and one that is left at
    // 0.
    const std::size_t entrySize = static_cast<std::size_t>(keySize) + 6;
    std::vector<std::vector<Entry>> levels{level};
    while (levels.back().size() > fanout) {
        const std::vector<Entry>& below = levels.back();
        std::vector<Entry> above;
        // The reference into levels is last used before the push_back that may move its elements.
        // The pointers stored here count blocks within the level below, from 0, because the final
        // block numbers are not known yet.
        for (std::size_t b = 0; b * fanout < below.size(); ++b) {
            std::uint32_t count = 0;
            for (std::size_t i = b * fanout; i < std::min(below.size(), (b + 1) * fanout); ++i) count += below[i].count;
            above.push_back({below[b * fanout].key, static_cast<std::uint32_t>(b), count});
        }
        levels.push_back(above);
    }
    // File order: the leaves first, the root last (unlike our writer).
    std::vector<std::uint32_t> firstBlock(levels.size());
    // With level sizes 5, 3 and 2 at fanout 2, the levels take 3, 2 and 1 blocks. They start at
    // blocks 1, 4 and 6, and block 6, the last, is the root.
    std::uint32_t blocks = 0;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        firstBlock[l] = blocks + 1;
        blocks += static_cast<std::uint32_t>((levels[l].size() + fanout - 1) / fanout);
    }
    std::vector<std::uint8_t> px(2048, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        px[at] = static_cast<std::uint8_t>(v);
        px[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::uint32_t entries = 0;
    for (const auto& l : levels) entries += static_cast<std::uint32_t>(l.size());
    put16(0x00, static_cast<std::uint32_t>(entrySize));
    put16(0x02, 2048);
    px[0x04] = 1;
    px[0x05] = 1;  // 1 KB blocks
    px[0x06] = static_cast<std::uint8_t>(entries);
    px[0x07] = static_cast<std::uint8_t>(entries >> 8);
    put16(0x0A, blocks);
    put16(0x0C, blocks);
    put16(0x0E, 1);
    put16(0x10, blocks);
    put16(0x1E, blocks);  // the root is the last block
    px[0x20] = static_cast<std::uint8_t>(levels.size());
    put16(0x21, 1);
    px[0x39] = 9;
    px[0x58] = db[0x78];
    px[0x59] = db[0x79];
    // Shorts in the entries are big-endian with the sign bit flipped, so 5 becomes 80 05. The
    // header above uses plain little-endian numbers through put16.
    auto putShort = [](std::uint8_t* at, std::uint32_t v) {
        at[0] = static_cast<std::uint8_t>(((v ^ 0x8000) >> 8) & 0xFF);
        at[1] = static_cast<std::uint8_t>(v & 0xFF);
    };
    for (std::size_t l = 0; l < levels.size(); ++l) {
        for (std::size_t b = 0; b * fanout < levels[l].size(); ++b) {
            std::vector<std::uint8_t> block(1024, 0);
            const std::uint32_t number = firstBlock[l] + static_cast<std::uint32_t>(b);
            // Next and previous follow the file order across all levels. Single bytes are written,
            // so the index may have at most 255 blocks.
            block[0] = static_cast<std::uint8_t>(number < blocks ? number + 1 : 0);
            block[2] = static_cast<std::uint8_t>(number - 1);
            const std::size_t count = std::min(fanout, levels[l].size() - b * fanout);
            const auto sizeWord = static_cast<std::uint16_t>((count - 1) * entrySize);
            block[4] = static_cast<std::uint8_t>(sizeWord);
            block[5] = static_cast<std::uint8_t>(sizeWord >> 8);
            for (std::size_t i = 0; i < count; ++i) {
                const Entry& e = levels[l][b * fanout + i];
                std::uint8_t* at = &block[6 + i * entrySize];
                std::memcpy(at, e.key.data(), e.key.size());
                // A leaf names a data block and its number is stored as it is. In an upper level
                // the pointer is relative, so the first block of the level below is added: with
                // the levels starting at 1, 4 and 6, the root's second entry becomes 4 + 1 = 5.
                putShort(at + keySize, l == 0 ? e.pointer : firstBlock[l - 1] + e.pointer);
                putShort(at + keySize + 2, e.count);
            }
            px.insert(px.end(), block.begin(), block.end());
        }
    }
    return px;
}

// Indexes other writers lay out their own way are indexes all the same:
// pxlib's, and one of another block size and more levels made by hand.
TEST_F(PxlibOracleTest, KeyedTablesWhoseIndexAnotherWriterLaidOutAreRead) {
    ASSERT_TRUE(PxlibWriteKeyed("PK.DB", "PK.PX", 2000));
    PxlibTable oracle;
    ASSERT_TRUE(PxlibRead("PK.DB", &oracle, "PK.PX")) << PxlibErrors;
    ASSERT_EQ(oracle.records.size(), 2000u);
    EngineRead ours = ReadWithEngine("PK.DB", "PK.PX");
    ASSERT_EQ(ours.result, 0);
    EXPECT_FALSE(ours.stale) << "pxlib's index describes the table";
    EXPECT_EQ(ours.records, oracle.records);
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("PK", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    ASSERT_EQ(PutAlpha(record, 1, "N01234"), 0);
    ASSERT_EQ(SearchField(table, record, 1, 0), 0);
    std::int32_t number = 0;
    RecordNumber(table, &number);
    // The names start at N00000 and record numbers at 1, so N01234 is record 1235.
    EXPECT_EQ(number, 1235);
    ASSERT_EQ(TableClose(table), 0);

    std::vector<Row> rows;
    for (int i = 0; i < 700; ++i) rows.push_back(MakeRow(i));
    WriteRows("HAND", rows, 1);
    const std::vector<std::uint8_t> db = ReadBytes("HAND.DB");
    WriteFileBytes("HAND.PX", IndexByHand(db, 20, 2));  // 5 data blocks: three levels of 2, 2 and 2
    EngineRead hand = ReadWithEngine("HAND.DB", "HAND.PX");
    ASSERT_EQ(hand.result, 0);
    EXPECT_FALSE(hand.stale) << "another layout of the same index";
    // Shows that the file under test really has the three levels it is meant to have, and that
    // reading it did not replace it.
    EXPECT_EQ(ReadBytes("HAND.PX")[0x20], 3);
    PxlibTable direct;
    ASSERT_TRUE(PxlibRead("HAND.DB", &direct)) << PxlibErrors;
    EXPECT_EQ(hand.records, direct.records);
    // The same index with one leaf naming the wrong block is not the table's.
    std::vector<std::uint8_t> wrong = IndexByHand(db, 20, 2);
    // The offset passes the header, the block header and the 20-byte key and lands on the low byte
    // of the first leaf's block number. Flipping its lowest bit turns block 1 into block 0, which
    // no block has.
    wrong[2048 + 6 + 20 + 1] ^= 0x01;
    WriteFileBytes("HAND.PX", wrong);
    EXPECT_TRUE(ReadWithEngine("HAND.DB", "HAND.PX").stale);
}

// Large keyed tables are laid out so that every block number and record
// count the index stores fits a signed short, which other readers take it
// for: at most 32,767 data blocks and two levels whose root entries count
// at most 32,767 records each.
TEST(TableLayoutTest, LargeKeyedTablesKeepEveryIndexNumberWithin32767) {
    using namespace platform::paradox;
    struct Case {
        int keyWidth;
        int otherWidth;  // the rest of the record
        std::uint64_t records;
        int dataBlockSize;
        int indexBlockSize;
        int levels;
    };
    // For 244-byte records 16 fit a 4 KB block and 33 an 8 KB block, so 32767 blocks hold 524272
    // or 1081311 of them; a million records thus need 8 KB. Its 16-byte index entries fit 255 to a
    // 4 KB block. In the five-level case 200000 records fill 25000 data blocks, and eight entries
    // a block reach 4096 blocks with four levels but 32768 with five.
    const std::vector<Case> cases = {
        {10, 234, 1000, 4096, 4096, 1},
        {10, 234, 255 * 16, 4096, 4096, 1},        // 255 blocks: a root of 255 entries fills its block
        {10, 234, 255 * 16 + 1, 4096, 4096, 2},    // a 256th block needs a second level
        {10, 234, 32767 * 16, 4096, 4096, 2},      // the most 4 KB blocks
        {10, 234, 32767 * 16 + 1, 8192, 4096, 2},  // one record more
        {10, 234, 1000000, 8192, 4096, 2},         // the million-record market
        {10, 234, 4000000, 32768, 4096, 2},
        {10, 4100, 100, 8192, 4096, 1},            // a record longer than a 4 KB block holds
        {1000, 10, 30000, 32768, 32768, 2},        // long keys need large index blocks
        {1000, 10, 200000, 8192, 8192, 5},         // and more levels beyond
        {10, 234, 0, 4096, 4096, 1},
    };
    for (const Case& c : cases) {
        Schema schema;
        schema.keyFields = 1;
        schema.fields = {{"K", FieldType::Alpha, c.keyWidth, 0}, {"R", FieldType::Alpha, c.otherWidth, 0}};
        // An alpha field holds at most 255 bytes, so a wider remainder is split into fields of up
        // to 250. For 4100 that makes sixteen of 250 and one of 100, named after the bytes left,
        // which keeps the names distinct.
        if (c.otherWidth > 255) {
            schema.fields.pop_back();
            for (int left = c.otherWidth; left > 0; left -= 250) {
                schema.fields.push_back({"F" + std::to_string(left), FieldType::Alpha, std::min(left, 250), 0});
            }
        }
        // Has to run before recordSize is read and before the layout is planned.
        schema.Layout();
        SCOPED_TRACE(std::to_string(schema.recordSize) + "-byte records, key " + std::to_string(c.keyWidth) + ", " +
                     std::to_string(c.records) + " records");
        const FileLayout layout = PlanLayout(schema, c.records);
        EXPECT_EQ(layout.dataBlockSize, c.dataBlockSize);
        EXPECT_EQ(layout.indexBlockSize, c.indexBlockSize);
        if (layout.dataBlockSize == 0) continue;
        // The index of such a table, from the blocks the writer would fill.
        const std::size_t perBlock = static_cast<std::size_t>(layout.dataBlockSize - 6) / static_cast<std::size_t>(schema.recordSize);
        std::vector<std::uint32_t> counts;
        std::vector<std::uint8_t> keys;
        for (std::uint64_t left = c.records; left > 0;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, perBlock));
            counts.push_back(n);
            left -= n;
            // Seven digits each and counting up, so the keys also ascend when compared as bytes.
            // They fit the narrowest key here, which has 10 bytes.
            const std::string key = std::to_string(1000000 + counts.size());
            std::vector<std::uint8_t> k(static_cast<std::size_t>(c.keyWidth), 0);
            std::memcpy(k.data(), key.data(), std::min(key.size(), k.size()));
            keys.insert(keys.end(), k.begin(), k.end());
        }
        EXPECT_LE(counts.size(), 32767u);
        struct Sink : ByteSink {
            std::vector<std::uint8_t> bytes;
            int Write(const std::uint8_t* data, std::size_t size) override {
                bytes.insert(bytes.end(), data, data + size);
                return 0;
            }
        } sink;
        // The table has a schema but no records: the index is written from the block keys and
        // counts passed in, which lets millions of records be tested without making them.
        TableData table(schema);
        ASSERT_EQ(WriteIndexFile(sink, table, keys, counts), 0);
        const std::vector<std::uint8_t>& px = sink.bytes;
        const std::size_t header = px[2] | (px[3] << 8);
        const std::size_t blockSize = px[5] * 1024u;
        EXPECT_EQ(static_cast<int>(blockSize), c.indexBlockSize);
        EXPECT_EQ(px[0x20], c.levels) << "levels";
        const std::size_t blocks = px[0x0C] | (px[0x0D] << 8);
        const std::size_t entrySize = static_cast<std::size_t>(c.keyWidth) + 6;
        // Down the tree from the root: every number a positive short, each
        // upper entry counting the records of the block it names, the
        // leaves naming the data blocks in order.
        std::uint32_t nextLeaf = 1;
        std::uint64_t leafRecords = 0;
        std::function<std::uint64_t(std::size_t, int)> walk = [&](std::size_t number, int level) -> std::uint64_t {
            EXPECT_GE(number, 1u);
            EXPECT_LE(number, blocks);
            // The EXPECTs above report a bad number but do not stop, so this return keeps the walk
            // from reading outside the buffer.
            if (number < 1 || number > blocks) return 0;
            const std::uint8_t* block = &px[header + (number - 1) * blockSize];
            const std::size_t entries = static_cast<std::size_t>(static_cast<std::int16_t>(block[4] | (block[5] << 8)) /
                                                                 static_cast<int>(entrySize) + 1);
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < entries; ++i) {
                const std::uint8_t* tail = block + 6 + i * entrySize + c.keyWidth;
                // Decoded as a signed short, as other readers do. A stored 32768 would come out as
                // -32768 and fail the check for a positive number.
                const int pointer = static_cast<std::int16_t>(((tail[0] << 8) | tail[1]) ^ 0x8000);
                const int count = static_cast<std::int16_t>(((tail[2] << 8) | tail[3]) ^ 0x8000);
                EXPECT_GT(pointer, 0) << "block " << number << " entry " << i;
                EXPECT_GT(count, 0) << "block " << number << " entry " << i;
                // Level 1 is the lowest: its pointers name data blocks, which must come as 1, 2, 3
                // across all leaves. Higher up they name index blocks, and the records found below
                // must add up to the entry's count.
                if (level == 1) {
                    EXPECT_EQ(static_cast<std::uint32_t>(pointer), nextLeaf) << "block " << number << " entry " << i;
                    ++nextLeaf;
                    leafRecords += static_cast<std::uint64_t>(count);
                } else {
                    EXPECT_EQ(walk(static_cast<std::size_t>(pointer), level - 1), static_cast<std::uint64_t>(count))
                        << "block " << number << " entry " << i;
                }
                sum += static_cast<std::uint64_t>(count);
            }
            return sum;
        };
        // An empty table has no entries to follow. The two checks after this block then expect no
        // leaf and no record.
        if (c.records > 0) {
            EXPECT_EQ(walk(px[0x1E] | (px[0x1F] << 8), px[0x20]), c.records);
            EXPECT_EQ(px[0x1E] | (px[0x1F] << 8), 1) << "the root comes first";
        }
        // nextLeaf is the number expected next, so one less is the number of data blocks that were
        // named.
        EXPECT_EQ(nextLeaf - 1, counts.size());
        EXPECT_EQ(leafRecords, c.records);
    }
}

// Tests Capacity and PlanLayout against each other at the edge: the capacity itself must still get
// a layout, one record more must get a data block size of 0, which is how PlanLayout says that
// nothing fits.
TEST(TableLayoutTest, TheCapacityIsWhatTheLayoutCanHold) {
    using namespace platform::paradox;
    for (auto [keyWidth, recordWidth] : {std::pair{10, 244}, {4, 6}, {200, 255}, {1000, 1100}, {10, 4090}}) {
        Schema schema;
        schema.keyFields = 1;
        schema.fields = {{"K", FieldType::Alpha, keyWidth, 0}};
        for (int left = recordWidth - keyWidth; left > 0; left -= 250) {
            schema.fields.push_back({"F" + std::to_string(left), FieldType::Alpha, std::min(left, 250), 0});
        }
        schema.Layout();
        const std::uint64_t capacity = Capacity(schema);
        EXPECT_NE(PlanLayout(schema, capacity).dataBlockSize, 0) << recordWidth << " holds " << capacity;
        EXPECT_EQ(PlanLayout(schema, capacity + 1).dataBlockSize, 0) << recordWidth << " holds no more than " << capacity;
        // Without a key no index limits the block numbers to a signed short, so the full 65535
        // blocks of 32 KB count. For 244-byte records that is 65535 * 134 = 8781690.
        schema.keyFields = 0;
        const std::uint64_t unkeyed = Capacity(schema);
        EXPECT_EQ(unkeyed, 65535u * ((32768u - 6) / static_cast<std::uint64_t>(schema.recordSize)));
        EXPECT_EQ(PlanLayout(schema, unkeyed).dataBlockSize, 32768) << recordWidth;
        EXPECT_EQ(PlanLayout(schema, unkeyed + 1).dataBlockSize, 0);
        // An unkeyed table keeps the smallest blocks that hold it: 4 KB
        // until its 65,535 are full, then the next size up.
        const std::uint64_t in4k = 65535u * (4090u / static_cast<std::uint64_t>(schema.recordSize));
        EXPECT_EQ(PlanLayout(schema, 0).dataBlockSize, 4096) << recordWidth;
        EXPECT_EQ(PlanLayout(schema, in4k).dataBlockSize, 4096) << recordWidth;
        EXPECT_EQ(PlanLayout(schema, in4k + 1).dataBlockSize, 8192) << recordWidth;
    }
}

}  // namespace

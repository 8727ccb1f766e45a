// The files the engine writes are real Paradox tables: pxlib, reading them
// on its own, finds every value, blank and GB2312 byte; and the engine reads
// tables that pxlib wrote.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PxlibWriter.h"
#include "TestMachine.h"
#include "store/Engine.h"

#if defined(__SANITIZE_ADDRESS__)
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
    PxlibLeaksIgnored() { __lsan_disable(); }
    ~PxlibLeaksIgnored() { __lsan_enable(); }
#endif
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a test puts into one record; a default value is blank.
struct Row {
    std::string goods;  // GB2312 bytes
    bool hasPrice = false;
    double price = 0;
    bool hasWeight = false;
    double weight = 0;
    std::int32_t day = 0;  // 0: blank
    bool hasUnits = false;
    std::int16_t units = 0;
};

Row MakeRow(int i) {
    Row row;
    const char* names[] = {"大米", "小麦粉", "食用油", "白砂糖"};
    // Unique keys whose sort order differs from the order of appending.
    row.goods = std::string(names[i % 4]) + std::to_string((i * 37) % 1000 + 1000);
    if (i % 5 != 0) {
        row.hasPrice = true;
        row.price = (i % 2 ? -1.0 : 1.0) * (i * 12.25 + 0.5);
    }
    if (i % 7 != 0) {
        row.hasWeight = true;
        row.weight = i == 3 ? 0.0 : i * 1e-3;
    }
    if (i % 3 != 0) row.day = 728051 + i;
    if (i % 4 != 1) {
        row.hasUnits = true;
        row.units = static_cast<std::int16_t>(i % 2 ? -i : i);
    }
    return row;
}

bool operator==(const Row& a, const Row& b) {
    return a.goods == b.goods && a.hasPrice == b.hasPrice && a.price == b.price && a.hasWeight == b.hasWeight &&
           a.weight == b.weight && a.day == b.day && a.hasUnits == b.hasUnits && a.units == b.units;
}

std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{goods bytes " << r.goods.size() << " price " << (r.hasPrice ? std::to_string(r.price) : "-")
               << " weight " << (r.hasWeight ? std::to_string(r.weight) : "-") << " day " << r.day << " units "
               << (r.hasUnits ? std::to_string(r.units) : "-") << "}";
}

const char* const kNames[] = {"GOODS", "PRICE", "WEIGHT", "DAY", "UNITS"};
const char* const kTypes[] = {"A20", "$", "N", "D", "S"};

void WriteRows(const char* table, const std::vector<Row>& rows, int keyFields) {
    ASSERT_EQ(keyFields ? TableCreateKeyed(table, 5, kNames, kTypes, keyFields) : TableCreate(table, 5, kNames, kTypes), 0);
    TableHandle handle;
    RecordHandle record;
    ASSERT_EQ(TableOpen(table, &handle, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(handle, &record), 0);
    for (const Row& row : rows) {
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
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<int> widths;
    std::vector<std::vector<std::uint8_t>> records;
};

std::string PxlibErrors;

void CollectError(pxdoc_t*, int, const char* message, void*) { PxlibErrors += message; PxlibErrors += "\n"; }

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
        if (PX_get_record(doc, i, buffer.data()) == nullptr) ok = false;
        out->records.emplace_back(buffer.begin(), buffer.end());
    }
    PX_close(doc);
    PX_delete(doc);
    if (index) {
        PX_close(index);
        PX_delete(index);
    }
    return ok;
}

Row DecodeWithPxlib(std::vector<std::uint8_t> bytes) {
    pxdoc_t* doc = PX_new();
    Row row;
    char* alpha = nullptr;
    if (PX_get_data_alpha(doc, reinterpret_cast<char*>(bytes.data()), 20, &alpha) > 0) {
        row.goods = alpha;
        doc->free(doc, alpha);
    }
    row.hasPrice = PX_get_data_double(doc, reinterpret_cast<char*>(bytes.data() + 20), 8, &row.price) > 0;
    row.hasWeight = PX_get_data_double(doc, reinterpret_cast<char*>(bytes.data() + 28), 8, &row.weight) > 0;
    const std::uint8_t* d = bytes.data() + 36;
    std::uint32_t day = (std::uint32_t{d[0]} << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
    row.day = day == 0 ? 0 : static_cast<std::int32_t>(day ^ 0x80000000u);
    short units = 0;
    row.hasUnits = PX_get_data_short(doc, reinterpret_cast<char*>(bytes.data() + 40), 2, &units) > 0;
    row.units = units;
    if (!row.hasPrice) row.price = 0;
    if (!row.hasWeight) row.weight = 0;
    PX_delete(doc);
    return row;
}

class PxlibOracleTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(EngineInit(), 0); }
    void TearDown() override { EngineExit(); }
    testing_support::TestMachine machine_;
};

TEST_P(PxlibOracleTest, PxlibReadsEveryValueWeWrite) {
    const int keyFields = GetParam();
    std::vector<Row> rows;
    for (int i = 0; i < 700; ++i) rows.push_back(MakeRow(i));  // several 4 KB blocks
    WriteRows("GOODS", rows, keyFields);
    if (keyFields) {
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
    EXPECT_EQ(block[4] | (block[5] << 8), 0) << "one record: size word 0";
    const std::uint8_t* record = block + 6;
    EXPECT_EQ(std::vector<std::uint8_t>(record + 36, record + 40), (std::vector<std::uint8_t>{0x80, 0x0B, 0x1B, 0xF3}));
    EXPECT_EQ(std::vector<std::uint8_t>(record + 40, record + 42), (std::vector<std::uint8_t>{0x80, 0x01}));
    EXPECT_EQ(std::vector<std::uint8_t>(record + 20, record + 36), std::vector<std::uint8_t>(16, 0)) << "blanks are zero";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 3), std::string("AB\0", 3));
}

TEST_F(PxlibOracleTest, IndexesOfSeveralLevelsAreReadByPxlib) {
    // Wide keys: few entries a block, so the index needs two levels.
    const char* names[] = {"CODE", "VALUE"};
    const char* types[] = {"A200", "N"};
    ASSERT_EQ(TableCreateKeyed("WIDE", 2, names, types, 1), 0);
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("WIDE", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (int i = 0; i < 1200; ++i) {
        std::string code = "K" + std::to_string((i * 7919) % 100000 + 100000);
        PutAlpha(record, 1, code.c_str());
        PutDouble(record, 2, i);
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    ASSERT_EQ(TableClose(table), 0);
    std::vector<std::uint8_t> index = ReadBytes("WIDE.PX");
    EXPECT_EQ(index[0x20], 2) << "levels";
    PxlibTable read;
    ASSERT_TRUE(PxlibRead("WIDE.DB", &read, "WIDE.PX")) << PxlibErrors;
    ASSERT_EQ(read.records.size(), 1200u);
    for (std::size_t i = 1; i < read.records.size(); ++i) {
        ASSERT_LT(std::memcmp(read.records[i - 1].data(), read.records[i].data(), 200), 0) << i;
    }
    EXPECT_EQ(TableOpen("WIDE", &table, 0, 0), 0) << "and our own reader accepts it";
}

TEST_F(PxlibOracleTest, TheEngineReadsTablesPxlibWrote) {
    ASSERT_TRUE(PxlibWrite("PXLIB.DB", 300));
    TableHandle table;
    RecordHandle record;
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

TEST_F(PxlibOracleTest, EmptyBlocksInTheChainHoldNoRecords) {
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(MakeRow(i));
    WriteRows("GAPS", rows, 0);
    std::vector<std::uint8_t> file = ReadBytes("GAPS.DB");
    const int headerSize = file[2] | (file[3] << 8);
    const int recordSize = file[0] | (file[1] << 8);
    std::uint8_t* block = &file[static_cast<std::size_t>(headerSize)];
    const int firstCount = static_cast<std::int16_t>(block[4] | (block[5] << 8)) / recordSize + 1;
    // Empty block 1 the way the format does: its size word is -recordSize.
    auto empty = static_cast<std::uint16_t>(-recordSize);
    block[4] = static_cast<std::uint8_t>(empty);
    block[5] = static_cast<std::uint8_t>(empty >> 8);
    std::uint32_t records = 200 - static_cast<std::uint32_t>(firstCount);
    for (int i = 0; i < 4; ++i) file[6 + i] = static_cast<std::uint8_t>(records >> (8 * i));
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
        block[0] = static_cast<std::uint8_t>(b + 1 < blocks ? b + 2 : 0);
        block[2] = static_cast<std::uint8_t>(b);
        const auto sizeWord = static_cast<std::uint16_t>((count - 1) * recordSize);
        block[4] = static_cast<std::uint8_t>(sizeWord);
        block[5] = static_cast<std::uint8_t>(sizeWord >> 8);
        for (int r = 0; r < count; ++r) {
            for (int f = 0; f < fields; ++f) {
                std::string value = "r" + std::to_string(b * perBlock + r) + "f" + std::to_string(f + 1);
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
    ASSERT_EQ(PutAlpha(record, kFields, std::string(kWidth, 'u').c_str()), 0);
    ASSERT_EQ(RecordUpdate(table, record), 0);
    expected[3].back() = std::string(kWidth, 'u');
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

}  // namespace

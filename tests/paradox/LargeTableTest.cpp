// A keyed table larger than 32,767 blocks of 4 KB, as a million-record
// market is: written with a layout whose index holds every block number and
// record count as a positive short, so that pxlib, reading the table
// through that index, finds every record where it is. An unkeyed table
// with more records than 65,535 blocks of 4 KB hold: written in larger
// blocks, by the writer and by the engine's save. Slow (tables of 130 to
// 150 MB), so kept out of the sanitizer run.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/paradox/TableFile.h"
#include "store/Engine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace platform::paradox;

std::string warnings;

void Collect(pxdoc_t*, int, const char* message, void*) { warnings += std::string(message) + "\n"; }

// A table as pxlib reads it, its warnings collected afresh. pxlib keeps
// memory of its own (its index among it), not counted as leaked while one
// is open.
class PxlibTable {
  public:
    PxlibTable() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        warnings.clear();
        doc_ = PX_new2(Collect, nullptr, nullptr, nullptr);
    }
    ~PxlibTable() {
        if (open_) PX_close(doc_);
        PX_delete(doc_);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    PxlibTable(const PxlibTable&) = delete;
    PxlibTable& operator=(const PxlibTable&) = delete;

    bool Open(const char* path) {
        open_ = PX_open_file(doc_, path) == 0;
        return open_;
    }
    pxdoc_t* doc() const { return doc_; }

  private:
    pxdoc_t* doc_;
    bool open_ = false;
};

// Record i: its key "M<9 digits>" and bytes that depend on i.
void MakeRecord(std::size_t i, std::vector<std::uint8_t>* record) {
    std::fill(record->begin(), record->end(), 0);
    std::snprintf(reinterpret_cast<char*>(record->data()), 11, "M%09zu", i);
    for (std::size_t b = 10; b < record->size(); b += 7)
        (*record)[b] = static_cast<std::uint8_t>('a' + (i + b) % 26);
}

TEST(LargeTableTest, PxlibReadsAKeyedTableOfMoreThan32767BlocksThroughItsIndex) {
    testing_support::TestMachine machine;
    Schema schema;
    schema.keyFields = 1;
    schema.fields = {{"MKTNO", FieldType::Alpha, 10, 0}};
    for (int f = 0; f < 6; ++f)
        schema.fields.push_back({"F" + std::to_string(f), FieldType::Alpha, 39, 0});
    schema.Layout();
    ASSERT_EQ(schema.recordSize, 244);
    const std::size_t records = 600000;  // 37,500 blocks of 4 KB
    TableWriter writer(".", "BIG.DB", "BIG.PX", "BIG");
    ASSERT_EQ(writer.Begin(schema, 1, records), 0);
    std::vector<std::uint8_t> record(244);
    for (std::size_t i = 0; i < records; ++i) {
        MakeRecord(i, &record);
        ASSERT_EQ(writer.Add(record.data()), 0);
    }
    ASSERT_EQ(writer.Commit(), 0);

    {
        PxlibTable pxlib;
        pxdoc_t* doc = pxlib.doc();
        pxdoc_t* index = PX_new2(Collect, nullptr, nullptr, nullptr);
        ASSERT_TRUE(pxlib.Open("BIG.DB"));
        ASSERT_EQ(PX_open_file(index, "BIG.PX"), 0);
        ASSERT_EQ(PX_read_primary_index(index), 0) << warnings;
        ASSERT_EQ(PX_add_primary_index(doc, index), 0) << warnings;
        ASSERT_EQ(PX_get_num_records(doc), static_cast<int>(records));
        std::vector<char> read(244);
        std::vector<std::size_t> probes;
        for (std::size_t i = 0; i < records; i += 997) probes.push_back(i);
        for (std::size_t i = records - 64; i < records; ++i) probes.push_back(i);
        for (std::size_t i = 524200; i < 524400; ++i)
            probes.push_back(i);  // where 32,768 blocks of 4 KB would end
        for (std::size_t i : probes) {
            ASSERT_NE(PX_get_record(doc, static_cast<int>(i), read.data()), nullptr)
                << "record " << i << "\n"
                << warnings;
            MakeRecord(i, &record);
            ASSERT_EQ(std::memcmp(read.data(), record.data(), 244), 0) << "record " << i;
        }
        EXPECT_EQ(warnings, "");
    }
    // And the engine takes the index it wrote for the table's own.
    TableData data;
    bool stale = true;
    ASSERT_EQ(LoadTableFiles("BIG.DB", "BIG.PX", &data, &stale), 0);
    EXPECT_FALSE(stale);
    EXPECT_EQ(data.records.size(), records);
}

// Records of 2,046 bytes: one to a 4 KB block, so that 65,536 of them
// cross what 4 KB blocks can hold; four go into an 8 KB block.
TEST(LargeTableTest, AnUnkeyedTablePastTheBlocksOf4KbIsWrittenInLargerBlocksAndReadWhole) {
    testing_support::TestMachine machine;
    Schema schema;
    schema.fields = {{"MKTNO", FieldType::Alpha, 10, 0}};
    for (int f = 0; f < 8; ++f) schema.fields.push_back({"F" + std::to_string(f), FieldType::Alpha, 254, 0});
    schema.Layout();
    ASSERT_EQ(schema.recordSize, 2042);
    schema.fields.push_back({"TAIL", FieldType::Alpha, 4, 0});
    schema.Layout();
    ASSERT_EQ(schema.recordSize, 2046);
    const std::size_t records = 65536;
    {
        TableWriter writer(".", "WIDE.DB", "WIDE.PX", "WIDE");
        ASSERT_EQ(writer.Begin(schema, 1, records), 0);
        std::vector<std::uint8_t> record(2046);
        for (std::size_t i = 0; i < records; ++i) {
            MakeRecord(i, &record);
            ASSERT_EQ(writer.Add(record.data()), 0) << "record " << i;
        }
        ASSERT_EQ(writer.Commit(), 0);
    }
    std::FILE* file = std::fopen("WIDE.DB", "rb");
    ASSERT_NE(file, nullptr);
    std::uint8_t header[6];
    ASSERT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
    std::fclose(file);
    EXPECT_EQ(header[5], 8) << "block size code (KB)";

    // Our engine: every record back, then one more appended and saved.
    ASSERT_EQ(EngineInit(), 0);
    TableHandle table = 0;
    RecordHandle buffer = 0;
    ASSERT_EQ(TableOpen("WIDE", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
    std::int32_t count = 0;
    ASSERT_EQ(RecordCount(table, &count), 0);
    ASSERT_EQ(count, static_cast<std::int32_t>(records));
    char key[16];
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < records; ++i) {
        ASSERT_EQ(RecordGet(table, buffer), 0);
        ASSERT_EQ(GetAlpha(buffer, 1, sizeof key, key), 0);
        char expected[16];
        std::snprintf(expected, sizeof expected, "M%09zu", i);
        if (std::strcmp(key, expected) != 0) ++wrong;
        const ErrorCode next = RecordNext(table);
        ASSERT_EQ(next, i + 1 < records ? 0 : 101);
    }
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(PutAlpha(buffer, 1, "LAST"), 0);
    ASSERT_EQ(RecordAppend(table, buffer), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(EngineExit(), 0);

    // pxlib: the table the engine saved, whole.
    PxlibTable pxlib;
    pxdoc_t* doc = pxlib.doc();
    ASSERT_TRUE(pxlib.Open("WIDE.DB"));
    ASSERT_EQ(PX_get_num_records(doc), static_cast<int>(records + 1));
    std::vector<char> read(2046);
    std::vector<std::uint8_t> record(2046);
    for (std::size_t i = 0; i < records; ++i) {
        ASSERT_NE(PX_get_record(doc, static_cast<int>(i), read.data()), nullptr) << "record " << i << "\n"
                                                                                << warnings;
        MakeRecord(i, &record);
        ASSERT_EQ(std::memcmp(read.data(), record.data(), 2046), 0) << "record " << i;
    }
    ASSERT_NE(PX_get_record(doc, static_cast<int>(records), read.data()), nullptr) << warnings;
    EXPECT_EQ(std::string(read.data()), "LAST");
    EXPECT_EQ(warnings, "");
}

// tableload writes an unkeyed table as its records come: in blocks chosen
// for the file's lines, so that 65,536 records of 2,046 bytes go in.
TEST(LargeTableTest, TableloadWritesAnUnkeyedTablePastTheBlocksOf4Kb) {
    testing_support::TestMachine machine;
    const std::size_t records = 65536;
    {
        std::FILE* csv = std::fopen("wide.csv", "wb");
        ASSERT_NE(csv, nullptr);
        std::fputs("KEY:A10", csv);
        for (int f = 0; f < 8; ++f) std::fprintf(csv, ",F%d:A254", f);
        std::fputs(",TAIL:A4\n", csv);
        for (std::size_t i = 0; i < records; ++i) std::fprintf(csv, "K%09zu,,,,,,,,,t\n", i);
        ASSERT_EQ(std::fclose(csv), 0);
    }
    const std::string command = std::string(TABLELOAD_PATH) + " wide.csv WIDE 2>&1";
    std::FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, run) != nullptr) output += chunk;
    ASSERT_EQ(pclose(run), 0) << output;

    PxlibTable pxlib;
    pxdoc_t* doc = pxlib.doc();
    ASSERT_TRUE(pxlib.Open("WIDE.DB"));
    ASSERT_EQ(PX_get_num_records(doc), static_cast<int>(records));
    std::vector<char> read(2046);
    for (std::size_t i : {std::size_t{0}, std::size_t{65534}, records - 1}) {
        ASSERT_NE(PX_get_record(doc, static_cast<int>(i), read.data()), nullptr) << warnings;
        char expected[16];
        std::snprintf(expected, sizeof expected, "K%09zu", i);
        EXPECT_EQ(std::string(read.data(), 10), expected);
        EXPECT_EQ(std::string(read.data() + 2042, 1), "t");
    }
    EXPECT_EQ(warnings, "");
}

}  // namespace

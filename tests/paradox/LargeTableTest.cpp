// A keyed table larger than 32,767 blocks of 4 KB, as a million-record
// market is: written with a layout whose index holds every block number and
// record count as a positive short, so that pxlib, reading the table
// through that index, finds every record where it is. Slow (a 150 MB
// table), so kept out of the sanitizer run.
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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace platform::paradox;

std::string warnings;

void Collect(pxdoc_t*, int, const char* message, void*) { warnings += std::string(message) + "\n"; }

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

#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // pxlib's own index memory
#endif
    pxdoc_t* doc = PX_new2(Collect, nullptr, nullptr, nullptr);
    pxdoc_t* index = PX_new2(Collect, nullptr, nullptr, nullptr);
    ASSERT_EQ(PX_open_file(doc, "BIG.DB"), 0);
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
    PX_close(doc);
    PX_delete(doc);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    // And the engine takes the index it wrote for the table's own.
    TableData data;
    bool stale = true;
    ASSERT_EQ(LoadTableFiles("BIG.DB", "BIG.PX", &data, &stale), 0);
    EXPECT_FALSE(stale);
    EXPECT_EQ(data.records.size(), records);
}

}  // namespace

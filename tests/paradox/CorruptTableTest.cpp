// Files that are not sound tables are refused with 6 (or 7 for the primary
// index), without crashing, hanging or reading outside the file. These run
// under AddressSanitizer in CI.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/paradox/TableFile.h"
#include "store/Engine.h"

namespace {

using platform::paradox::CheckIndexFile;
using platform::paradox::DataLayout;
using platform::paradox::MemorySource;
using platform::paradox::ReadDataFile;
using platform::paradox::TableData;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up as
// a failed comparison or size check in the caller.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the engine can open the file straight afterwards.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, as the header and block words are stored; bits above 16 are dropped. Both bytes
// must already exist, because nothing here grows the vector.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The header says how long it is in bytes 2 and 3, and the first block starts right after it. Call
// this on the sound db_ or px_, not on a damaged copy, which may be shorter than four bytes.
std::size_t HeaderSize(const Bytes& b) { return b[2] | (b[3] << 8); }

// A keyed table of three fields and 600 records: four data blocks.
class CorruptTableTest : public ::testing::Test {
protected:
    // Builds the table through the engine itself, then keeps both files in memory so that each
    // test damages a copy. A record takes 12 + 8 + 4 = 24 bytes, so a 4096-byte block with its
    // 6-byte header holds 170, and 600 records fill three blocks and put 90 in a fourth.
    void SetUp() override {
        ASSERT_EQ(EngineInit(), 0);
        const char* names[] = {"CODE", "AMOUNT", "DAY"};
        const char* types[] = {"A12", "N", "D"};
        ASSERT_EQ(TableCreateKeyed("BASE", 3, names, types, 1), 0);
        TableHandle table;
        RecordHandle record;
        ASSERT_EQ(TableOpen("BASE", &table, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(table, &record), 0);
        for (int i = 0; i < 600; ++i) {
            // Steps of 7 from 100000 end at 104193, so each code has six digits and sorts as text
            // in the order it is appended. No key occurs twice.
            std::string code = "C" + std::to_string(100000 + i * 7);
            PutAlpha(record, 1, code.c_str());
            PutDouble(record, 2, i * 1.5);
            PutDate(record, 3, 728000 + i);
            ASSERT_EQ(RecordAppend(table, record), 0);
        }
        // The table is closed before its files are read, so the copies hold everything the engine
        // writes on closing.
        ASSERT_EQ(TableClose(table), 0);
        db_ = ReadBytes("BASE.DB");
        px_ = ReadBytes("BASE.PX");
        // The damage cases patch words at the start of the second and third blocks, so the file
        // has to reach beyond two whole blocks.
        ASSERT_GT(db_.size(), HeaderSize(db_) + 2 * 4096);
    }
    void TearDown() override { EngineExit(); }

    // Runs the reader on bytes in memory, without the engine or the disk, and hands back its
    // result code: 0 for a sound table.
    int ReadData(const Bytes& bytes) {
        MemorySource source(bytes.data(), bytes.size());
        TableData data;
        DataLayout layout;
        return ReadDataFile(source, &data, &layout);
    }
    // An index is judged against the data it belongs to, so the sound .DB is read first to supply
    // the records and the block layout. Only the index bytes come from the caller.
    int ReadIndex(const Bytes& bytes) {
        MemorySource source(db_.data(), db_.size());
        TableData data;
        DataLayout layout;
        EXPECT_EQ(ReadDataFile(source, &data, &layout), 0);
        MemorySource index(bytes.data(), bytes.size());
        std::uint32_t stamp;
        return CheckIndexFile(index, data, layout, &stamp);
    }

    // Constructed before SetUp and destroyed after TearDown, so it is there for the engine's whole
    // life, from EngineInit to EngineExit.
    testing_support::TestMachine machine_;
    Bytes db_;
    Bytes px_;
};

TEST_F(CorruptTableTest, TheUntouchedFilesAreSound) {
    EXPECT_EQ(ReadData(db_), 0);
    EXPECT_EQ(ReadIndex(px_), 0);
}

TEST_F(CorruptTableTest, DamagedDataFilesGive6) {
    const std::size_t header = HeaderSize(db_);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"one byte", [](Bytes& b) { b.resize(1); }},
        {"header minus one", [&](Bytes& b) { b.resize(header - 1); }},
        {"mid-block", [&](Bytes& b) { b.resize(header + 4096 + 100); }},
        {"last record cut short", [&](Bytes& b) { b.resize(header + 3 * 4096 + 6 + 90 * 24 - 1); }},
        {"last block header cut short", [&](Bytes& b) { b.resize(header + 3 * 4096 + 5); }},
        {"huge record count", [](Bytes& b) { b[6] = b[7] = b[8] = 0xFF; b[9] = 0x7F; }},
        {"one record too many", [](Bytes& b) { b[6]++; }},
        {"huge header size", [](Bytes& b) { Put16(b, 2, 0xFFFF); }},
        {"header size zero", [](Bytes& b) { Put16(b, 2, 0); }},
        {"record size zero", [](Bytes& b) { Put16(b, 0, 0); }},
        {"record size larger than a block", [](Bytes& b) { Put16(b, 0, 5000); }},
        {"record size not the fields' sum", [](Bytes& b) { Put16(b, 0, 25); }},
        {"file type of an index", [](Bytes& b) { b[4] = 1; }},
        {"file type unknown", [](Bytes& b) { b[4] = 9; }},
        {"block size code 0", [](Bytes& b) { b[5] = 0; }},
        {"block size code 5", [](Bytes& b) { b[5] = 5; }},
        {"version 2", [](Bytes& b) { b[0x39] = 2; }},
        {"version 13", [](Bytes& b) { b[0x39] = 13; }},
        {"no fields", [](Bytes& b) { Put16(b, 0x21, 0); }},
        {"key longer than the fields", [](Bytes& b) { Put16(b, 0x23, 4); }},
        {"keyed without key", [](Bytes& b) { Put16(b, 0x23, 0); }},
        {"255 fields of garbage type", [](Bytes& b) {
             Put16(b, 0x21, 255);
             for (int i = 0; i < 255 * 2; ++i) b[0x78 + static_cast<std::size_t>(i)] = 0xEE;
         }},
        {"unknown field type", [](Bytes& b) { b[0x78] = 0x04; }},
        {"alpha of width 0", [](Bytes& b) { b[0x79] = 0; }},
        {"number of width 4", [](Bytes& b) { b[0x7B] = 4; }},
        {"field name of 26 bytes", [](Bytes& b) {
             const std::size_t names = 0x78 + 3 * 2 + 4 + 3 * 4 + 79;
             std::fill(b.begin() + names, b.begin() + names + 26, 'x');
             b[names + 26] = 0;
         }},
        {"field names unterminated", [&](Bytes& b) { std::fill(b.begin() + 0x78 + 3 * 2 + 4 + 3 * 4 + 79, b.begin() + static_cast<std::ptrdiff_t>(header), 'x'); }},
        {"encrypted", [](Bytes& b) { b[0x5C] = 1; }},
        {"first block outside the file", [](Bytes& b) { Put16(b, 0x0E, 999); }},
        {"more blocks than the file holds", [&](Bytes& b) { Put16(b, 0x0C, 999); Put16(b, header + 4096 * 2, 999); }},
        {"chain with a cycle", [&](Bytes& b) { Put16(b, header + 4096, 1); }},
        {"chain back to itself", [&](Bytes& b) { Put16(b, header, 1); }},
        {"block size word odd", [&](Bytes& b) { Put16(b, header + 4, 5); }},
        // The first block is full (170 records of 24 bytes): one byte more
        // still gives it 170 records, but no whole number of them.
        {"block size word one past a record", [&](Bytes& b) { Put16(b, header + 4, 169 * 24 + 1); }},
        {"block size word past the block", [&](Bytes& b) { Put16(b, header + 4, 4096); }},
        {"block size word very negative", [&](Bytes& b) { Put16(b, header + 4, 0x8000); }},
        {"keys out of order", [&](Bytes& b) { b[header + 6 + 1] = 'Z'; }},
        {"two equal keys", [&](Bytes& b) { std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(header + 6), 12,
                                                      b.begin() + static_cast<std::ptrdiff_t>(header + 6 + 24)); }},
    };
    for (const Case& c : cases) {
        Bytes bytes = db_;
        c.damage(bytes);
        EXPECT_EQ(ReadData(bytes), 6) << c.name;
    }
}

// Other writers may end the file after the last record of the last block;
// every byte the table needs is there, so it is a sound table.
TEST_F(CorruptTableTest, ALastBlockEndingAfterItsRecordsIsRead) {
    const std::size_t header = HeaderSize(db_);
    MemorySource whole(db_.data(), db_.size());
    TableData expected;
    // The layout is optional: nullptr is passed where only the records matter.
    ASSERT_EQ(ReadDataFile(whole, &expected, nullptr), 0);
    // 600 records of 24 bytes: 170, 170, 170 and 90 in the last block.
    for (std::size_t end : {header + 3 * 4096 + 6 + 90 * 24, header + 3 * 4096 + 4000, db_.size() - 1}) {
        Bytes bytes(db_.begin(), db_.begin() + static_cast<std::ptrdiff_t>(end));
        MemorySource source(bytes.data(), bytes.size());
        TableData data;
        ASSERT_EQ(ReadDataFile(source, &data, nullptr), 0) << end;
        ASSERT_EQ(data.records.size(), 600u);
        for (std::size_t i = 0; i < 600; ++i) {
            ASSERT_EQ(std::memcmp(data.records.At(i), expected.records.At(i), 24), 0) << "record " << i << " of " << end;
        }
    }
}

// Headers other writers leave: every version code of 4.x and later (5 to
// 11) keeps the extended header, as ours (9) does; version 4 (3.5) has none,
// so a header marked as extended cannot be one. An empty table's first
// block is not looked at.
TEST_F(CorruptTableTest, HeadersOfOtherVersionsAndOfEmptyTablesAreRead) {
    for (std::uint8_t version : {5, 9, 11}) {
        Bytes bytes = db_;
        bytes[0x39] = version;
        MemorySource source(bytes.data(), bytes.size());
        TableData data;
        ASSERT_EQ(ReadDataFile(source, &data, nullptr), 0) << "version " << int{version};
        EXPECT_EQ(data.records.size(), 600u);
    }
    Bytes old = db_;
    old[0x39] = 4;
    EXPECT_EQ(ReadData(old), 6);

    const char* names[] = {"CODE"};
    const char* types[] = {"A4"};
    ASSERT_EQ(TableCreate("EMPTY", 1, names, types), 0);
    Bytes empty = ReadBytes("EMPTY.DB");
    ASSERT_EQ(empty[0x0C] | (empty[0x0D] << 8), 0) << "no blocks";
    Put16(empty, 0x0E, 1);
    MemorySource source(empty.data(), empty.size());
    TableData data;
    EXPECT_EQ(ReadDataFile(source, &data, nullptr), 0);
    EXPECT_EQ(data.records.size(), 0u);
}

TEST_F(CorruptTableTest, FieldNamesOfUpTo25BytesAreRead) {
    const std::size_t names = 0x78 + 3 * 2 + 4 + 3 * 4 + 79;
    Bytes bytes = db_;
    // The 25 letters and the zero run over all three old names, which take only 16 bytes with
    // their zeros. That is why only the first field's name is checked.
    std::fill(bytes.begin() + names, bytes.begin() + names + 25, 'x');
    bytes[names + 25] = 0;
    MemorySource source(bytes.data(), bytes.size());
    TableData data;
    ASSERT_EQ(ReadDataFile(source, &data, nullptr), 0);
    EXPECT_EQ(data.schema.fields[0].name, std::string(25, 'x'));
}

// A header that would not fit its 16-bit size field is never written: the
// save fails and the table on disk stays as it was.
TEST_F(CorruptTableTest, ASaveWhoseHeaderWouldNotFitLeavesTheOldFiles) {
    platform::paradox::Schema schema;
    for (int i = 0; i < 255; ++i) {
        // 255 names of more than 300 bytes come to over 76,500 bytes, beyond the 65,535 a 16-bit
        // size can express. The number at the end keeps the names distinct, since the letters
        // repeat after 26 fields.
        schema.fields.push_back({std::string(300, static_cast<char>('A' + i % 26)) + std::to_string(i),
                                 platform::paradox::FieldType::Alpha, 1, 0});
    }
    schema.Layout();
    TableData data(schema);
    EXPECT_EQ(platform::paradox::SaveTableFiles(".", "BASE.DB", "BASE.PX", data, "BASE"), 74);
    EXPECT_TRUE(ReadBytes("BASE.DB") == db_) << "the .DB is untouched";
    EXPECT_TRUE(ReadBytes("BASE.PX") == px_) << "the .PX stays";
    EXPECT_FALSE(std::ifstream("BASE.DB.tmp").good()) << "the temporary file is removed";
    // Opening the table once more shows that the engine still accepts what the failed save left on
    // disk.
    TableHandle table;
    EXPECT_EQ(TableOpen("BASE", &table, 0, 0), 0);
    EXPECT_EQ(TableClose(table), 0);
}

TEST_F(CorruptTableTest, RandomGarbageGives6) {
    // The fixed seed gives the same sequence on each run, so a reported case number can be
    // reproduced.
    std::mt19937 random(1995);
    for (int i = 0; i < 300; ++i) {
        Bytes bytes(random() % 20000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // Even cases get the first 0x60 bytes of a real header, so that the later checks are
        // exercised too. The size test keeps the copy inside the buffer, which may be as short as
        // zero bytes.
        if (i % 2 == 0 && bytes.size() > 0x80) {
            // Plausible enough to get past the first checks.
            std::copy(db_.begin(), db_.begin() + 0x60, bytes.begin());
        }
        EXPECT_EQ(ReadData(bytes), 6) << "case " << i;
        // Random bytes over a sound table's blocks.
        Bytes mixed = db_;
        // The positions range over the whole file, header included. A hit in a field value or in
        // unused space leaves a sound table, so both 0 and 6 are right here; any other code is
        // not.
        for (int k = 0; k < 8; ++k) mixed[random() % mixed.size()] = static_cast<std::uint8_t>(random());
        int result = ReadData(mixed);
        EXPECT_TRUE(result == 0 || result == 6) << "case " << i << " gave " << result;
    }
}

TEST_F(CorruptTableTest, DamagedIndexFilesGive7) {
    const std::size_t header = HeaderSize(px_);
    // An entry is the 12-byte key of a block's first record followed by three words, among them
    // the block number and its record count. The offsets below count from the first entry, at
    // header + 6.
    const std::size_t entry = 12 + 6;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // The last cases but one keep the index well formed and only make it disagree with the data,
    // so they are caught only by comparing it with the .DB. The key case changes the second entry,
    // at header + 6 + 18.
    const std::vector<Case> cases = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"one byte", [](Bytes& b) { b.resize(1); }},
        {"header only", [&](Bytes& b) { b.resize(header); }},
        {"not an index", [](Bytes& b) { b[4] = 2; }},
        {"entry size wrong", [](Bytes& b) { Put16(b, 0, 17); }},
        {"key field type wrong", [](Bytes& b) { b[0x58] = 6; }},
        {"root outside the file", [](Bytes& b) { Put16(b, 0x1E, 50); }},
        {"too many levels", [](Bytes& b) { b[0x20] = 200; }},
        {"entry count wrong", [](Bytes& b) { b[6]++; }},
        {"wrong data block", [&](Bytes& b) { b[header + 6 + 12 + 1] ^= 0x02; }},
        {"wrong record count", [&](Bytes& b) { b[header + 6 + 12 + 3] ^= 0x01; }},
        {"wrong first key", [&](Bytes& b) { b[header + 6 + entry + 2] ^= 0x01; }},
        {"block size word odd", [&](Bytes& b) { Put16(b, header + 4, 3); }},
    };
    for (const Case& c : cases) {
        Bytes bytes = px_;
        c.damage(bytes);
        EXPECT_EQ(ReadIndex(bytes), 7) << c.name;
    }
}

// The .DB is the truth: a damaged data file is refused, a damaged or
// missing index is made again from it by the open, the records unchanged.
TEST_F(CorruptTableTest, TheEngineRefusesDamagedDataAndRebuildsDamagedIndexes) {
    TableHandle table;
    Bytes truncated(db_.begin(), db_.begin() + static_cast<std::ptrdiff_t>(HeaderSize(db_) + 1000));
    WriteBytes("BASE.DB", truncated);
    EXPECT_EQ(TableOpen("BASE", &table, 0, 0), 6);
    Bytes disordered = db_;
    disordered[HeaderSize(db_) + 6 + 1] = 'Z';
    WriteBytes("BASE.DB", disordered);
    EXPECT_EQ(TableOpen("BASE", &table, 0, 0), 6) << "keys out of order are damage, whatever the index says";
    WriteBytes("BASE.DB", db_);
    for (const Bytes& index : {Bytes(px_.begin(), px_.begin() + 10), Bytes()}) {
        if (index.empty()) {
            std::remove("BASE.PX");
        } else {
            WriteBytes("BASE.PX", index);
        }
        ASSERT_EQ(TableOpen("BASE", &table, 0, 0), 0) << "index of " << index.size() << " bytes";
        std::int32_t count = 0;
        EXPECT_EQ(RecordCount(table, &count), 0);
        EXPECT_EQ(count, 600);
        EXPECT_EQ(TableClose(table), 0);
        platform::paradox::TableData before, after;
        bool stale = true;
        ASSERT_EQ(platform::paradox::LoadTableFiles("BASE.DB", "BASE.PX", &after, &stale), 0);
        EXPECT_FALSE(stale) << "the open wrote the index anew";
        WriteBytes("ORIG.DB", db_);
        ASSERT_EQ(platform::paradox::LoadTableFiles("ORIG.DB", "ORIG.PX", &before, &stale), 0);
        ASSERT_EQ(after.records.size(), before.records.size());
        for (std::size_t i = 0; i < before.records.size(); ++i) {
            ASSERT_EQ(std::memcmp(after.records.At(i), before.records.At(i),
                                  static_cast<std::size_t>(before.schema.recordSize)),
                      0)
                << "record " << i;
        }
        WriteBytes("BASE.DB", db_);
    }
}

}  // namespace

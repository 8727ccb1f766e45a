// The table registry and the directory configuration read from CONFIG.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace {

// Writes CONFIG into the working directory: one record per path, the
// paths in field 2.
void WriteConfig(const std::vector<std::string>& values) {
    const char* const names[] = {"CFGITEM", "CFGVALUE"};
    // A24 is just wide enough for the longest path the tests store, 24 characters.
    const char* const types[] = {"A20", "A24"};
    ASSERT_EQ(TableCreate("CONFIG", 2, names, types), 0);
    TableHandle table = 0;
    RecordHandle record = 0;
    ASSERT_EQ(TableOpen("CONFIG", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    for (const std::string& value : values) {
        // Field 1 is the same in each record, so a reader can tell the paths apart only by their
        // position.
        ASSERT_EQ(PutAlpha(record, 1, "ITEM"), 0);
        ASSERT_EQ(PutAlpha(record, 2, value.c_str()), 0);
        ASSERT_EQ(RecordAppend(table, record), 0);
    }
    ASSERT_EQ(RecordBufferClose(record), 0);
    ASSERT_EQ(TableClose(table), 0);
}

// The registry is global and ReadDirectoryConfig rewrites its names in place. It is therefore
// reset before and after each test, and the names are copied into installed first, so that a test
// can compare them with what the configuration made of them.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        TableRegistryReset();
        ASSERT_EQ(EngineInit(), 0);
        for (int i = 0; i < kTableRegistrySize; ++i) installed.push_back(TableName(i));
    }
    void TearDown() override {
        EXPECT_EQ(EngineExit(), 0);
        TableRegistryReset();
    }

    testing_support::TestMachine tm;
    std::vector<std::string> installed;
};

TEST_F(Registry, DigitNamesBecomeTheirDirectoryPathAndTheOthersStay) {
    // The paths for the digits 1, 2 and 3 stand in records 3, 4 and 5; the first two records must
    // not end up in any table name.
    WriteConfig({"NAME", "VERSION", "C:\\DICT\\", "E:\\CODES\\", "D:\\DATA\\"});
    ASSERT_EQ(ReadDirectoryConfig(), 0);

    EXPECT_STREQ(TableName(kTableMarket), "D:\\DATA\\MARKET");
    EXPECT_STREQ(TableName(kTableEngCh), "C:\\DICT\\ENGCH");
    EXPECT_STREQ(TableName(kTableNatiZone), "E:\\CODES\\NATIZONE");
    const char* const paths[3] = {"C:\\DICT\\", "E:\\CODES\\", "D:\\DATA\\"};
    for (int i = 0; i < kTableRegistrySize; ++i) {
        SCOPED_TRACE(installed[i]);
        const char digit = installed[i][0];
        if (digit >= '1' && digit <= '3') {
            // The digit picks the path and is dropped: 1ENGCH would take paths[0] and become
            // C:\DICT\ENGCH.
            EXPECT_EQ(TableName(i), paths[digit - '1'] + installed[i].substr(1));
        } else {
            EXPECT_EQ(TableName(i), installed[i]);
        }
    }
    EXPECT_STREQ(TableName(kTableOrganize), "ORGANIZE");
    EXPECT_STREQ(TableName(kTableTmpTable), "TMPTABLE");
    EXPECT_STREQ(TableName(kTableRltTable), "RLTTABLE");
}

TEST_F(Registry, LongestPathWithTheLongestNameFillsAllThirtyTwoCharacters) {
    const std::string path = "C:\\ABCDEFGHIJKLMNOPQRST\\";
    ASSERT_EQ(path.size(), 24u);
    // The same path for all three digits, so the longest name meets it whichever digit it carries.
    WriteConfig({"NAME", "VERSION", path, path, path});
    ASSERT_EQ(ReadDirectoryConfig(), 0);

    std::size_t longest = 0;
    for (int i = 0; i < kTableRegistrySize; ++i) {
        const std::string name = TableName(i);
        if (installed[i][0] >= '1' && installed[i][0] <= '3') {
            EXPECT_EQ(name, path + installed[i].substr(1));
        }
        longest = std::max(longest, name.size());
    }
    // 24 characters of path and the 8 of SSEACOND, without its digit, make 32.
    EXPECT_EQ(longest, 32u);
    EXPECT_STREQ(TableName(kTableSSeaCond), "C:\\ABCDEFGHIJKLMNOPQRST\\SSEACOND");
}

// Entries 41 and 42 are never rewritten, even if they carried a digit.
TEST_F(Registry, TemporaryTableEntriesAreNeverRewritten) {
    // Were this entry treated like the others, 3TMP would become C:\B\TMP.
    std::strcpy(TableRegistry[kTableTmpTable].name, "3TMP");
    std::strcpy(TableRegistry[kTableRltTable].name, "1RLT");
    WriteConfig({"NAME", "VERSION", "C:\\D\\", "C:\\C\\", "C:\\B\\"});
    ASSERT_EQ(ReadDirectoryConfig(), 0);
    EXPECT_STREQ(TableName(kTableTmpTable), "3TMP");
    EXPECT_STREQ(TableName(kTableRltTable), "1RLT");
    EXPECT_STREQ(TableName(kTableMarket), "C:\\B\\MARKET");
}

// One way for the configuration to fail, with the records written to CONFIG beforehand.
struct FailingConfig {
    const char* name;
    std::vector<std::string> records;  // empty: no CONFIG at all
    const char* error;                 // the code the error box shows
};

// A CONFIG that cannot be read fully leaves every name with its digit.
TEST_F(Registry, ConfigThatCannotBeReadLeavesTheNamesAsInstalled) {
    // Two records end before the first path and four before the last, so both a wholly and a
    // partly missing set of paths must leave the names alone. The blank in "31 " is there because
    // three characters are read from the screen.
    const FailingConfig cases[] = {
        {"no CONFIG", {}, "120"},
        {"two records", {"NAME", "VERSION"}, "31 "},
        {"four records", {"NAME", "VERSION", "C:\\D\\", "C:\\C\\"}, "31 "},
    };
    // The error box waits for a key: note the code it shows then.
    std::vector<std::string> shown;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        shown.push_back(testing_support::TextAt(tm.screen(), 224, 350, 3, 12));
    };
    for (const FailingConfig& c : cases) {
        SCOPED_TRACE(c.name);
        // Not checked, as there may be no CONFIG to delete.
        TableDelete("CONFIG");
        if (!c.records.empty()) WriteConfig(c.records);
        shown.clear();
        EXPECT_EQ(ReadDirectoryConfig(), 1);
        // Comparing the whole list also checks that the box asked for a key exactly once.
        EXPECT_EQ(shown, std::vector<std::string>{c.error});
        for (int i = 0; i < kTableRegistrySize; ++i) EXPECT_EQ(TableName(i), installed[i]);
        // The failure left no table open: CONFIG can be deleted.
        if (!c.records.empty()) {
            EXPECT_EQ(TableDelete("CONFIG"), 0);
        }
    }
}

TEST_F(Registry, TablePasswordsComeFromTheSettingFileOnly) {
    EXPECT_TRUE(TablePasswords().empty());
    // An 80-character line must come back whole.
    const std::string longOne(80, 'k');
    // The first line ends in CR LF and an empty line follows: neither the CR nor an empty password
    // may show up in the list.
    tm.WriteFile("PASSWORD.CFG", "first123\r\n\nsecond456\n" + longOne + "\n");
    EXPECT_EQ(TablePasswords(), (std::vector<std::string>{"first123", "second456", longOne}));
    // Reading the configuration registers them and goes on as before.
    WriteConfig({"", "", "D1\\", "D2\\", "D3\\"});
    EXPECT_EQ(ReadDirectoryConfig(), 0);
    EXPECT_EQ(std::string(TableName(kTableMarket)), "D3\\MARKET");
}

}  // namespace

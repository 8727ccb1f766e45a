// "2.市场信息读入" and "3.市场信息清理" on the installed tables: what the
// market table holds afterwards, and the sources refused before a record is
// appended.
#include <gtest/gtest.h>

#include "JobFixture.h"
#include "maint/BackupJob.h"
#include "maint/CleanJob.h"
#include "maint/RestoreJob.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace maint_test {
namespace {

class RestoreTest : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        Keys keys;
        keys.Text("A:\\BK95").Key(kKeyEnter).Text("19950101").Key(kKeyEnter).Text("19951231");
        keys.Key(kKeyEsc).Key('y').Key(kKeyEnter);
        ASSERT_EQ(RunJob<BackupJob>(keys, kTableMarket, 2), 0);
        market = Read("DATA\\MARKET").rows;
        backup = Read("A:\\BK95").rows;
        ASSERT_FALSE(backup.empty());
    }
    // The name typed, Enter, the answers given, and one key for the window
    // that follows.
    int Restore(const char* name, const Keys& answers = Keys()) {
        Keys keys;
        keys.Text(name).Key(kKeyEnter);
        for (KeyCode key : answers.keys()) keys.Key(key);
        keys.Key(kKeyEnter);
        int result = RunJob<RestoreJob>(keys, kTableMarket);
        EXPECT_EQ(keysRead(), keys.keys().size()) << "keys the restore took";
        return result;
    }

    std::vector<Row> market;  // MARKET as installed
    std::vector<Row> backup;  // its records of 1995
};

TEST_F(RestoreTest, EveryRecordOfTheBackupIsAppendedInOrderEachTimeItIsRestored) {
    // MARKET holds the backup's records already: each restore asks first.
    std::vector<Row> expected = market;
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        EXPECT_EQ(Restore("a:\\bk95", Keys().Key('y')), 0);
        EXPECT_EQ(Describe(Errors()), "{ }");
        EXPECT_EQ(Completions(), std::vector<std::string>{"恢复数据库已完成"});
        expected.insert(expected.end(), backup.begin(), backup.end());
        EXPECT_EQ(Read("DATA\\MARKET").rows, expected);
    }
    EXPECT_EQ(Read("A:\\BK95").rows, backup) << "the source is only read";
}

// A restore into a market table that holds a record of the number of the
// source's first record (the same restore again, after one that failed)
// asks before it appends anything; only y appends. Into a market table
// without it, it asks nothing.
TEST_F(RestoreTest, ARestoreOfRecordsTheMarketTableHoldsAsksFirst) {
    struct Case {
        const char* name;
        KeyCode answer;
        bool appended;
    };
    const Case cases[] = {{"y", 'y', true}, {"Y", 'Y', true},       {"n", 'n', false},
                          {"N", 'N', false}, {"Esc", kKeyEsc, false}, {"Enter", kKeyEnter, false}};
    const Snapshot installed = TakeSnapshot("DATA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutBack(installed, "DATA");
        Keys keys;
        keys.Text("A:\\BK95").Key(kKeyEnter).Key(c.answer);
        if (c.appended) keys.Key(kKeyEnter);  // the completion window
        EXPECT_EQ(RunJob<RestoreJob>(keys, kTableMarket), c.appended ? 0 : 1);
        EXPECT_EQ(keysRead(), keys.keys().size());
        EXPECT_EQ(Describe(Errors()), "{ }");
        std::vector<Row> expected = market;
        if (c.appended) expected.insert(expected.end(), backup.begin(), backup.end());
        EXPECT_EQ(Read("DATA\\MARKET").rows, expected);
        EXPECT_EQ(Completions().size(), c.appended ? 1u : 0u);
    }
    // Once MARKET has no record of the number of the backup's first record,
    // the restore goes straight on.
    PutBack(installed, "DATA");
    TableHandle table;
    RecordHandle record;
    ASSERT_EQ(TableOpen("DATA\\MARKET", &table, 0, 0), 0);
    ASSERT_EQ(RecordBufferOpen(table, &record), 0);
    ASSERT_EQ(PutAlpha(record, 1, backup[0][0].c_str()), 0);
    ASSERT_EQ(SearchField(table, record, 1, kSearchExact), 0);
    ASSERT_EQ(RecordDelete(table), 0);
    ASSERT_EQ(RecordBufferClose(record), 0);
    ASSERT_EQ(TableClose(table), 0);
    const std::vector<Row> without = Read("DATA\\MARKET").rows;
    ASSERT_EQ(without.size(), market.size() - 1);
    EXPECT_EQ(Restore("A:\\BK95"), 0);
    EXPECT_EQ(Completions(), std::vector<std::string>{"恢复数据库已完成"});
    std::vector<Row> expected = without;
    expected.insert(expected.end(), backup.begin(), backup.end());
    EXPECT_EQ(Read("DATA\\MARKET").rows, expected);
}

TEST_F(RestoreTest, SourcesThatCannotBeAppendedAreRefusedBeforeAnyRecordIs) {
    // An older backup: MARKET's field types, so the engine's own buffer copy
    // would take its records, but one field of another name.
    {
        const Rows rows = Read("DATA\\MARKET");
        std::vector<std::string> names, types;
        // Each entry reads name:type, so the part before the first colon is the name and the rest
        // is the type.
        for (const std::string& field : rows.fields) {
            names.push_back(field.substr(0, field.find(':')));
            types.push_back(field.substr(field.find(':') + 1));
        }
        names[28] = "NOTE";  // REMARK, renamed
        // These hold pointers into the strings of names and types, so they are filled after the
        // rename and neither vector may change until the table is created.
        std::vector<const char*> n, t;
        for (std::size_t i = 0; i < names.size(); ++i) {
            n.push_back(names[i].c_str());
            t.push_back(types[i].c_str());
        }
        ASSERT_EQ(TableCreate("A:\\OLDBK", static_cast<int>(n.size()), n.data(), t.data()), 0);
        // One record, so that the refusal comes from the field name and not from an empty source.
        AppendKeyed("A:\\OLDBK", {{"OLD1", Day(1993, 5, 1)}});
    }
    struct Case {
        const char* name;
        int error;
    };
    // The first two spell MARKET itself in different ways, so the check has to see through case,
    // slashes and "..". OLDBK gets the same 81 as tables of quite another structure.
    const Case cases[] = {
        {"DATA\\MARKET", 99}, {"data/../DATA/market", 99}, {"A:\\NONE", 120}, {"A:\\BAD NAME", 99},
        {"DICT\\ENGCH", 81},  {"DATA\\GOODS", 81},         {"A:\\OLDBK", 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken for each case before its own disk is put in place. Comparing every file also
        // catches a change outside MARKET, which the row count alone would miss.
        const Snapshot before = TakeSnapshot();
        // A source appended to itself would never end; this disk ends it.
        FillingDisk disk(2000);
        platform::paradox::ScopedFileIo scope(disk);
        EXPECT_EQ(Restore(c.name), 1);
        EXPECT_EQ(Describe(Errors()), "{ " + std::to_string(c.error) + " }");
        EXPECT_TRUE(Completions().empty());
        EXPECT_TRUE(TakeSnapshot() == before) << "every file as it was";
        EXPECT_EQ(Read("DATA\\MARKET").rows.size(), market.size());
    }
}

TEST_F(RestoreTest, EscInTheDialogChangesNothingAndShowsNothing) {
    const Snapshot before = TakeSnapshot();
    // Cancelling returns 1, just as a refused source does, so the empty error and completion lists
    // are what tell the two apart. Seven characters and Esc make the 8 keys.
    EXPECT_EQ(RunJob<RestoreJob>(Keys().Text("A:\\BK95").Key(kKeyEsc), kTableMarket), 1);
    EXPECT_EQ(keysRead(), 8u);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Completions().empty());
    EXPECT_TRUE(TakeSnapshot() == before);
}

TEST_F(RestoreTest, AnEmptySourceShowsItsFirstReadAndAppendsNothing) {
    // The table stays in place without records, so the name and structure still pass and the error
    // comes from reading the first record.
    ASSERT_EQ(TableEmpty("A:\\BK95"), 0);
    EXPECT_EQ(Restore("A:\\BK95"), 1);
    EXPECT_EQ(Describe(Errors()), "{ 105 }");
    EXPECT_EQ(Read("DATA\\MARKET").rows, market);
}

class CleanTest : public JobFixture {};

TEST_F(CleanTest, YesEmptiesTheMarketTableKeepingItsStructureAndAnEmptyTableCleansToo) {
    const std::vector<std::string> fields = Read("DATA\\MARKET").fields;
    // The passes share one table: y empties the installed records, then Y runs on the table left
    // empty.
    for (KeyCode yes : {KeyCode{'y'}, KeyCode{'Y'}}) {
        SCOPED_TRACE(static_cast<char>(yes));
        // The x answers nothing and is skipped, yes confirms, and Enter closes the completion
        // window: 3 keys.
        EXPECT_EQ(RunJob<CleanJob>(Keys().Key('x').Key(yes).Key(kKeyEnter), kTableMarket), 0);
        EXPECT_EQ(keysRead(), 3u);
        EXPECT_EQ(Describe(Errors()), "{ }");
        EXPECT_EQ(Completions(), std::vector<std::string>{"清理数据库已完成"});
        const Rows after = Read("DATA\\MARKET");
        EXPECT_TRUE(after.rows.empty());
        EXPECT_EQ(after.fields, fields);
    }
}

TEST_F(CleanTest, NoOrEscChangesNothingAndShowsNothing) {
    for (KeyCode no : {KeyCode{'n'}, KeyCode{'N'}, KeyCode{kKeyEsc}}) {
        SCOPED_TRACE(no);
        const Snapshot before = TakeSnapshot();
        EXPECT_EQ(RunJob<CleanJob>(Keys().Key(no), kTableMarket), 1);
        EXPECT_EQ(keysRead(), 1u);
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Completions().empty());
        EXPECT_TRUE(TakeSnapshot() == before);
    }
}

TEST_F(CleanTest, AFailureIsShown) {
    TableHandle open = 0;
    // The handle is held across the job so that emptying the table fails.
    ASSERT_EQ(TableOpen("DATA\\MARKET", &open, 0, 0), 0);  // 83: not on an open table
    EXPECT_EQ(RunJob<CleanJob>(Keys().Key('y').Key(kKeyEnter), kTableMarket), 1);
    EXPECT_EQ(Describe(Errors()), "{ 83 }");
    EXPECT_TRUE(Completions().empty());
    ASSERT_EQ(TableClose(open), 0);
    // All 200 installed records are still there after the failed clean.
    EXPECT_EQ(Read("DATA\\MARKET").rows.size(), 200u);
}

}  // namespace
}  // namespace maint_test

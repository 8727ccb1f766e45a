// A disk that fills up part-way through a backup or a restore, at every
// write in turn: the failure is shown, and no table is torn. The backup is
// either complete or reported as failed with the table of that name as it
// was; the market table holds its records and a prefix of the restored ones,
// each whole; pxlib reads both tables afterwards.
#include <gtest/gtest.h>

#include "JobFixture.h"
#include "maint/BackupJob.h"
#include "maint/RestoreJob.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace maint_test {
namespace {

using Records = std::vector<std::vector<std::uint8_t>>;

Keys BackupKeys(const char* name, const char* from, const char* to) {
    Keys keys;
    keys.Text(name).Key(kKeyEnter).Text(from).Key(kKeyEnter).Text(to);
    return keys.Key(kKeyEsc).Key('y').Key(kKeyEnter);
}

// The name, Enter, y to the question a market table holding the source's
// records asks, Enter for the window that ends it, and Enter for the window
// that says how many records a failed restore appended.
Keys RestoreKeys(const char* name) {
    return Keys().Text(name).Key(kKeyEnter).Key('y').Key(kKeyEnter).Key(kKeyEnter);
}

class DiskFullTest : public JobFixture {
  protected:
    template <class Job, class... Arguments>
    long RunOnDisk(long allowed, const Keys& keys, Arguments... arguments) {
        FillingDisk disk(allowed);
        platform::paradox::ScopedFileIo scope(disk);
        RunJob<Job>(keys, arguments...);
        return disk.writes();
    }
    Records Pxlib(const char* db) {
        Records records;
        EXPECT_TRUE(PxlibRecords(machine.directory() / db, &records)) << db;
        return records;
    }
};

TEST_F(DiskFullTest, ABackupOverAnOlderOneIsCompleteOrReportedWithTheOlderOneKept) {
    ASSERT_EQ(TableCopy("DATA\\MARKET", "A:\\BK94"), 0);  // an older, fuller backup
    const Snapshot older = TakeSnapshot("A");
    const Snapshot data = TakeSnapshot("DATA");
    const Records market = Pxlib("DATA/MARKET.DB");
    const Keys keys = BackupKeys("A:\\BK94", "19940101", "19941231");

    const long writes = RunOnDisk<BackupJob>(-1, keys, kTableMarket, 2);
    EXPECT_EQ(keysRead(), keys.keys().size());
    ASSERT_EQ(Completions().size(), 1u);
    const Rows complete = Read("A:\\BK94");
    const Records completeRecords = Pxlib("A/BK94.DB");
    ASSERT_LT(complete.rows.size(), market.size());
    // The scratch copy's file and the backup's, each written whole.
    ASSERT_GE(writes, 2);

    for (long allowed = 0; allowed <= writes; ++allowed) {
        SCOPED_TRACE("writes before the disk is full: " + std::to_string(allowed));
        PutBack(older, "A");
        RunOnDisk<BackupJob>(allowed, keys, kTableMarket, 2);
        EXPECT_EQ(keysRead(), keys.keys().size());
        EXPECT_TRUE(TakeSnapshot("DATA") == data);
        EXPECT_EQ(Pxlib("DATA/MARKET.DB"), market);
        EXPECT_EQ(TablesIn("A"), std::vector<std::string>{"BK94"});
        if (allowed < writes) {
            EXPECT_EQ(Describe(Errors()), "{ 41 }");
            EXPECT_TRUE(Completions().empty());
            EXPECT_TRUE(TakeSnapshot("A") == older) << "the older backup as it was";
            EXPECT_EQ(Pxlib("A/BK94.DB"), market);
        } else {
            EXPECT_EQ(Describe(Errors()), "{ }");
            EXPECT_EQ(Pxlib("A/BK94.DB"), completeRecords);
            EXPECT_EQ(Read("A:\\BK94").rows, complete.rows);
        }
    }
}

TEST_F(DiskFullTest, ARestoreLeavesTheMarketRecordsAndAPrefixOfTheRestoredOnesEachWhole) {
    RunOnDisk<BackupJob>(-1, BackupKeys("A:\\BK95", "19950101", "19951231"), kTableMarket, 2);
    ASSERT_EQ(Completions().size(), 1u);
    const Snapshot data = TakeSnapshot("DATA");
    const Records market = Pxlib("DATA/MARKET.DB");
    const Records backup = Pxlib("A/BK95.DB");
    const std::vector<Row> marketRows = Read("DATA\\MARKET").rows;
    const std::vector<Row> backupRows = Read("A:\\BK95").rows;
    ASSERT_GT(backup.size(), 10u);
    const Keys keys = RestoreKeys("A:\\BK95");

    const long writes = RunOnDisk<RestoreJob>(-1, keys, kTableMarket);
    EXPECT_EQ(keysRead(), keys.keys().size() - 1);
    ASSERT_EQ(Completions(), std::vector<std::string>{"恢复数据库已完成"});
    ASSERT_GT(writes, static_cast<long>(backup.size()));

    std::size_t partial = 0;      // runs that kept some but not all restored records
    std::size_t savesFailed = 0;  // runs that kept them all, failing at the save
    for (long allowed = 0; allowed <= writes; ++allowed) {
        SCOPED_TRACE("writes before the disk is full: " + std::to_string(allowed));
        PutBack(data, "DATA");
        RunOnDisk<RestoreJob>(allowed, keys, kTableMarket);
        const bool completed = Completions() == std::vector<std::string>{"恢复数据库已完成"};
        if (allowed < writes) {
            EXPECT_EQ(Describe(Errors()), "{ 41 }");
            EXPECT_FALSE(completed);
        } else {
            EXPECT_EQ(Describe(Errors()), "{ }");
            EXPECT_TRUE(completed);
        }
        // The data file alone, as pxlib reads it, and the table as the engine
        // opens it (with what its log kept): MARKET, then a prefix of the
        // backup.
        const Records file = Pxlib("DATA/MARKET.DB");
        ASSERT_GE(file.size(), market.size());
        ASSERT_LE(file.size(), market.size() + backup.size());
        EXPECT_TRUE(std::equal(market.begin(), market.end(), file.begin()));
        EXPECT_TRUE(std::equal(file.begin() + static_cast<long>(market.size()), file.end(),
                               backup.begin()));
        const std::vector<Row> rows = Read("DATA\\MARKET").rows;
        ASSERT_GE(rows.size(), marketRows.size());
        ASSERT_LE(rows.size(), marketRows.size() + backupRows.size());
        const std::size_t kept = rows.size() - marketRows.size();
        EXPECT_TRUE(std::equal(marketRows.begin(), marketRows.end(), rows.begin()));
        EXPECT_TRUE(std::equal(rows.begin() + static_cast<long>(marketRows.size()), rows.end(),
                               backupRows.begin()));
        if (completed) {
            EXPECT_EQ(kept, backupRows.size());
            EXPECT_EQ(keysRead(), keys.keys().size() - 1);
        } else if (kept > 0) {
            // Every appended record is kept, even when the save at the end
            // failed, and the user is told how many there are.
            EXPECT_EQ(Completions(),
                      std::vector<std::string>{"已读入 " + std::to_string(kept) + " 条记录"});
            EXPECT_EQ(keysRead(), keys.keys().size());
            if (kept == backupRows.size()) ++savesFailed;
        } else {
            EXPECT_TRUE(Completions().empty());
            EXPECT_EQ(keysRead(), keys.keys().size() - 1);
        }
        if (kept > 0 && kept < backupRows.size()) ++partial;
    }
    EXPECT_GT(partial, 0u) << "some runs were cut off in the middle of the records";
    EXPECT_GT(savesFailed, 0u) << "some runs appended every record and failed at the save";
}

// After a restore cut off by the full disk, the same restore again asks
// before it appends anything, so the records it kept are not doubled by
// mistake; y reads the whole source in again.
TEST_F(DiskFullTest, ARestoreAfterOneCutOffAsksBeforeItAppendsAgain) {
    RunOnDisk<BackupJob>(-1, BackupKeys("A:\\BK95", "19950101", "19951231"), kTableMarket, 2);
    ASSERT_EQ(Completions().size(), 1u);
    const std::vector<Row> backupRows = Read("A:\\BK95").rows;
    ASSERT_EQ(TableEmpty("DATA\\MARKET"), 0);
    // Into the empty market table: no question.
    const Keys cut = Keys().Text("A:\\BK95").Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter);
    const long writes = RunOnDisk<RestoreJob>(-1, cut, kTableMarket);
    ASSERT_EQ(Describe(Errors()), "{ }");
    ASSERT_EQ(TableEmpty("DATA\\MARKET"), 0);
    RunOnDisk<RestoreJob>(writes / 2, cut, kTableMarket);
    EXPECT_EQ(Describe(Errors()), "{ 41 }");
    EXPECT_EQ(keysRead(), cut.keys().size());
    const std::size_t kept = Read("DATA\\MARKET").rows.size();
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, backupRows.size());
    EXPECT_EQ(Completions(), std::vector<std::string>{"已读入 " + std::to_string(kept) + " 条记录"});

    for (KeyCode no : {KeyCode{'n'}, KeyCode{kKeyEsc}}) {
        RunOnDisk<RestoreJob>(-1, Keys().Text("A:\\BK95").Key(kKeyEnter).Key(no), kTableMarket);
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Completions().empty());
        EXPECT_EQ(Read("DATA\\MARKET").rows.size(), kept) << "nothing appended";
    }
    RunOnDisk<RestoreJob>(-1, Keys().Text("A:\\BK95").Key(kKeyEnter).Key('y').Key(kKeyEnter),
                          kTableMarket);
    EXPECT_EQ(Completions(), std::vector<std::string>{"恢复数据库已完成"});
    EXPECT_EQ(Read("DATA\\MARKET").rows.size(), kept + backupRows.size());
}

}  // namespace
}  // namespace maint_test

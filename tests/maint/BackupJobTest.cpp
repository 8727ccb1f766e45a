// "1.市场信息备份" on the installed tables: what the backup table holds, the
// names it refuses before touching anything, and the dialog's keys.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "JobFixture.h"
#include "TableBuilder.h"
#include "maint/BackupJob.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace maint_test {
namespace {

// Adds two things to the shared fixture: a way to type the three dialog fields, and Backup(),
// which wraps a run of the job in checks that hold whatever the outcome. Tests compare the result
// with MarketBetween(), computed from the live table rather than from fixed counts.
class BackupTest : public JobFixture {
  protected:
    // The dialog filled in (dates as digits, typed over 0000.00.00), then
    // Esc, y, and one key for the window that follows.
    static Keys Filled(const char* name, const char* from, const char* to) {
        Keys keys;
        keys.Text(name).Key(kKeyEnter).Text(from).Key(kKeyEnter).Text(to);
        keys.Key(kKeyEsc).Key('y').Key(kKeyEnter);
        return keys;
    }
    // The two expectations here apply to refused, failed and cancelled runs too. A job that ends
    // early reads fewer keys than scripted, and one that opens an unexpected window reads more, so
    // an exact key count catches both without a separate check in the tests.
    int Backup(const Keys& keys) {
        const Snapshot market = TakeSnapshot("DATA");
        int result = RunJob<BackupJob>(keys, kTableMarket, 2);
        EXPECT_EQ(keysRead(), keys.keys().size()) << "keys the backup took";
        EXPECT_TRUE(TakeSnapshot("DATA") == market) << "a backup never changes DATA";
        return result;
    }
    int Backup(const char* name, const char* from, const char* to) {
        return Backup(Filled(name, from, to));
    }
    // Both ends are included and the table's own order is kept. A blank date reads as empty text,
    // which DateOf() turns into 0, so undated rows fall outside the ranges the tests ask for. Call
    // it after appending test records, since it reads the table as it stands.
    std::vector<Row> MarketBetween(std::int32_t from, std::int32_t to) const {
        std::vector<Row> rows;
        for (const Row& row : Read("DATA\\MARKET").rows)
            if (from <= DateOf(row) && DateOf(row) <= to) rows.push_back(row);
        return rows;
    }
};

TEST_F(BackupTest, BackupOf1994HoldsExactlyTheRecordsOf1994InOrderValueForValue) {
    const Rows market = Read("DATA\\MARKET");
    const std::vector<Row> expected = MarketBetween(Day(1994, 1, 1), Day(1994, 12, 31));
    // The range has to select some records but not all of them; otherwise a backup that ignored
    // the dates, or one that copied next to nothing, could still match.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), market.rows.size());

    EXPECT_EQ(Backup("A:\\BK94", "19940101", "19941231"), 0);
    EXPECT_EQ(Describe(Errors()), "{ }");
    EXPECT_EQ(Completions(), std::vector<std::string>{"备份数据库已完成"});

    const Rows backup = Read("A:\\BK94");
    EXPECT_EQ(backup.fields, market.fields);
    EXPECT_EQ(backup.rows, expected);
    EXPECT_EQ(TablesIn("A"), std::vector<std::string>{"BK94"}) << "no scratch table is left";

    // pxlib, on its own, finds the same records byte for byte.
    std::vector<std::vector<std::uint8_t>> all, saved;
    ASSERT_TRUE(PxlibRecords(machine.directory() / "DATA/MARKET.DB", &all));
    ASSERT_TRUE(PxlibRecords(machine.directory() / "A/BK94.DB", &saved));
    std::vector<std::vector<std::uint8_t>> of1994;
    // Record i of pxlib is paired with row i of the engine, so the dates decoded by the engine
    // choose which raw records to expect. If pxlib found fewer records, at() would throw instead
    // of reading past the end.
    for (std::size_t i = 0; i < market.rows.size(); ++i)
        if (DateOf(market.rows[i]) >= Day(1994, 1, 1) &&
            DateOf(market.rows[i]) <= Day(1994, 12, 31))
            of1994.push_back(all.at(i));
    EXPECT_EQ(saved, of1994);
}

// A record without a date is in no range: the backup leaves it out, and
// its completion says how many were left out so.
TEST_F(BackupTest, ARecordWithoutADateIsLeftOutAndTheCompletionSaysSo) {
    testing_support::AppendRecords("DATA\\MARKET", {{"XBLANK"}});
    // Taken after the append on purpose: the undated row is in the table by now, and the filter
    // still has to drop it.
    const std::vector<Row> expected = MarketBetween(Day(1994, 1, 1), Day(1994, 12, 31));
    EXPECT_EQ(Backup("A:\\BK94", "19940101", "19941231"), 0);
    EXPECT_EQ(Describe(Errors()), "{ }");
    EXPECT_EQ(Completions(), std::vector<std::string>{"已完成，无日期的1个记录未备份"});
    EXPECT_EQ(Read("A:\\BK94").rows, expected);
}

TEST_F(BackupTest, TheRangeIncludesBothEndsAndDatesAreReadAsTheFieldsShowThem) {
    // Records around the last day of 1900, which the empty dates select.
    AppendKeyed(
        "DATA\\MARKET",
        {{"X1900A", Day(1900, 12, 30)}, {"X1900B", Day(1900, 12, 31)}, {"X1901", Day(1901, 1, 1)},
         {"X190002", Day(1900, 2, 28)}});
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        std::vector<std::string> keys;  // field 1 of the records the backup holds
    };
    // The appended dates sit one day to either side of 1900.12.31, so a bound that is off by a day
    // brings in X1900A or X1901. A reversed range is no error: it completes with result 0 and a
    // table without records.
    const Case cases[] = {
        {"records dated on from and on to",
         "19940103",
         "19940112",
         {"SC9401002", "SC9401003", "SC9401004"}},
        {"dates left at 0000.00.00 are 1900.12.31", "", "", {"X1900B"}},
        {"a two-digit year is 19xx", "00940103", "00940105", {"SC9401002", "SC9401003"}},
        {"from after to", "19960101", "19950101", {}},
        // 1900 was no leap year: its February 29th is the 28th.
        {"a February 29th of 1900", "19000229", "19000229", {"X190002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one target name, so each run after the first also replaces the previous
        // result; rows left over from it would show up in the key list below.
        EXPECT_EQ(Backup("A:\\RANGE", c.from, c.to), 0);
        EXPECT_EQ(Describe(Errors()), "{ }");
        EXPECT_EQ(Completions(), std::vector<std::string>{"备份数据库已完成"});
        std::vector<std::string> keys;
        for (const Row& row : Read("A:\\RANGE").rows) keys.push_back(row[0]);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(BackupTest, ANameOfATableTheSystemUsesIsRefusedWith99AndNothingIsTouched) {
    // Several entries are other spellings of one table: DATA\..\DATA\MARKET and
    // CODE\..\DATA\MARKET both come down to DATA\MARKET, so comparing the typed text alone would
    // let them through. Slashes, letter case and a leading backslash vary for the same reason.
    // TOOLONGNM has nine characters, one more than a DOS file name allows, and the last entry
    // climbs above the root.
    const char* const names[] = {
        "DATA\\MARKET",         "data/market",    "DATA\\..\\DATA\\MARKET",
        ".\\DATA\\market",      "\\DATA\\MARKET", "CODE\\..\\DATA\\MARKET",
        "DICT\\ENGCH",          "code/natizone",  "DATA\\GOODS",
        "DATA\\CLIENT",         "TMPTABLE",       "CONFIG",
        "A:\\BAD NAME",         "A:\\TOOLONGNM",  "",
        "DATA\\..\\..\\MARKET",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Taken afresh for each name, so a file changed by one name is not reported again for the
        // names after it.
        const Snapshot before = TakeSnapshot();
        EXPECT_EQ(Backup(name, "", "19991231"), 1);
        EXPECT_EQ(Describe(Errors()), "{ 99 }");
        EXPECT_TRUE(Completions().empty());
        EXPECT_TRUE(TakeSnapshot() == before) << "every file as it was";
    }
}

TEST_F(BackupTest, EngineFailuresAreShownAndLeaveNoTable) {
    struct Case {
        const char* what;
        const char* name;
        const char* from;
        int error;
    };
    const Case cases[] = {
        {"a drive that is not there", "B:\\BK", "19940101", 1},
        {"a directory that is not there", "A:\\NODIR\\BK", "19940101", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = TakeSnapshot();
        EXPECT_EQ(Backup(c.name, c.from, "19991231"), 1);
        EXPECT_EQ(Describe(Errors()), "{ " + std::to_string(c.error) + " }");
        EXPECT_TRUE(Completions().empty());
        // The snapshot covers more than the target directory, so a scratch file left behind
        // anywhere under the machine's directory fails the test as well.
        EXPECT_TRUE(TakeSnapshot() == before);
    }
}

// Differs from a range that matches nothing: there the table has records and the backup completes
// with 0, while here reading the first record already fails, so the job shows that error and
// returns 1.
TEST_F(BackupTest, AnEmptyMarketTableShowsItsFirstReadAndLeavesNoBackup) {
    ASSERT_EQ(TableEmpty("DATA\\MARKET"), 0);
    EXPECT_EQ(Backup("A:\\BK", "19940101", "19991231"), 1);
    EXPECT_EQ(Describe(Errors()), "{ 105 }");
    EXPECT_TRUE(Completions().empty());
    EXPECT_TRUE(TablesIn("A").empty());
}

TEST_F(BackupTest, AnExistingTableIsReplacedWholeWhateverItsName) {
    const char* const names[] = {"CODE"};
    const char* const types[] = {"A12"};
    // Computed once for all cases, since Backup() checks that DATA stays the same.
    const std::vector<Row> of1995 = MarketBetween(Day(1995, 1, 1), Day(1995, 12, 31));
    // The typed name and the name used for reading are kept apart because a:old has to end up as
    // A:\OLD.
    struct Case {
        const char* what;
        const char* name;
        const char* table;  // as the test reads it
        bool exists;        // a table of another structure is there first
    };
    const Case cases[] = {
        {"a table of another structure", "A:\\OLD", "A:\\OLD", true},
        {"a drive-relative name in lower case", "a:old", "A:\\OLD", true},
        {"the name the backup would give its scratch table", "A:\\~MKTBK0", "A:\\~MKTBK0", false},
        {"that name taken by a table", "A:\\~MKTBK0", "A:\\~MKTBK0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists) {
            ASSERT_EQ(TableCreate(c.table, 1, names, types), 0);
        }
        EXPECT_EQ(Backup(c.name, "19950101", "19951231"), 0);
        EXPECT_EQ(Describe(Errors()), "{ }");
        EXPECT_EQ(Read(c.table).rows, of1995);
        // The table put there beforehand has the single field CODE, so equal fields show that the
        // structure was replaced too, not just the records.
        EXPECT_EQ(Read(c.table).fields, Read("DATA\\MARKET").fields);
        // Removing the result gives the next case an empty drive, and whatever is still listed
        // afterwards was left by the backup.
        ASSERT_EQ(TableDelete(c.table), 0);
        EXPECT_TRUE(TablesIn("A").empty()) << "no scratch table is left";
    }
}

// Another process that holds tables open until it is let go.
class HeldElsewhere {
  public:
    // Returns once the child has tried to open the tables, so the locks are in place before the
    // test goes on. Check held() afterwards: a failed pipe, fork or open leaves it false.
    explicit HeldElsewhere(const std::vector<std::string>& names) {
        // The child sends one byte through ready when it is done opening. Nothing is ever written
        // to release; closing its write end is the signal to let go.
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its own copy of the write end. While it kept one, its read below
            // would never see end of file, and the destructor would wait forever.
            close(release[1]);
            EngineInit();  // the engine here is a copy of the test's, started or not
            char ok = 1;
            for (const std::string& name : names) {
                TableHandle table;
                if (TableOpen(name.c_str(), &table, 0, 0) != 0) ok = 0;
            }
            // Sent even when an open failed, with ok at 0, so the parent gets an answer instead of
            // blocking.
            if (write(ready[1], &ok, 1) != 1) _exit(2);
            char byte;
            while (read(release[0], &byte, 1) > 0) {
            }
            // Leaves without running the exit handlers and destructors copied from the test
            // process. The tables stay open up to this point.
            _exit(0);
        }
        // With this end closed in the parent, the read below returns 0 if the child dies before it
        // reports, or if there was no child, and held_ becomes false.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char ok = 0;
        held_ = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~HeldElsewhere() {
        // The close has to come before the wait, because it is what ends the child.
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Scratch tables that backups which did not end left behind are removed by
// the next backup, whichever names they hold; one that another process
// holds open is passed over and left as it is, and with all ten held the
// backup cannot begin.
TEST_F(BackupTest, LeftoverScratchTablesAreRemovedAndOnesHeldOpenArePassedOver) {
    const char* const names[] = {"CODE"};
    const char* const types[] = {"A12"};
    auto scratch = [](int n) { return "A:\\~MKTBK" + std::to_string(n); };
    std::vector<std::string> all;
    for (int n = 0; n < 10; ++n) all.push_back(scratch(n));
    const std::vector<Row> bk94 = MarketBetween(Day(1994, 1, 1), Day(1994, 12, 31));
    // The second round starts with the BK of the first already there, so clearing leftovers is
    // also tried while an older backup is being replaced.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "ten leftovers" : "ten leftovers again");
        for (const std::string& name : all)
            ASSERT_EQ(TableCreate(name.c_str(), 1, names, types), 0);
        EXPECT_EQ(Backup("A:\\BK", "19940101", "19941231"), 0);
        EXPECT_EQ(Describe(Errors()), "{ }");
        EXPECT_EQ(Read("A:\\BK").rows, bk94);
        EXPECT_EQ(TablesIn("A"), std::vector<std::string>{"BK"});
    }

    ASSERT_EQ(TableCreate(scratch(0).c_str(), 1, names, types), 0);
    // Number 0 will be held and number 1 will not. The listing after the backup has to show
    // ~MKTBK0 but no ~MKTBK1.
    ASSERT_EQ(TableCreate(scratch(1).c_str(), 1, names, types), 0);
    {
        HeldElsewhere holder({scratch(0)});
        ASSERT_TRUE(holder.held());
        const Snapshot before = TakeSnapshot("A");
        EXPECT_EQ(Backup("A:\\BK", "19950101", "19951231"), 0);
        EXPECT_EQ(Describe(Errors()), "{ }");
        EXPECT_EQ(Read("A:\\BK").rows, MarketBetween(Day(1995, 1, 1), Day(1995, 12, 31)));
        EXPECT_EQ(TablesIn("A"), (std::vector<std::string>{"BK", "~MKTBK0"}));
        const Snapshot after = TakeSnapshot("A");
        // rfind with position 0 is a starts-with test, so files of other extensions belonging to
        // the held table are compared too. BK is left out because it is rewritten.
        for (const auto& [path, bytes] : before) {
            if (path.rfind("~MKTBK0", 0) == 0 || path.rfind("~mktbk0", 0) == 0) {
                ASSERT_TRUE(after.count(path)) << path;
                EXPECT_TRUE(after.at(path) == bytes) << path << " as it was";
            }
        }
    }
    EXPECT_TRUE(Read(scratch(0).c_str()).rows.empty()) << "it still opens";

    // The user's own table of such a name is no scratch table of the backup.
    EXPECT_EQ(Backup(scratch(0).c_str(), "19940101", "19941231"), 0);
    EXPECT_EQ(Read(scratch(0).c_str()).rows, bk94);

    // Number 0 already exists as the backup just made, so the other nine are created around it.
    for (const std::string& name : all) {
        if (name != scratch(0)) {
            ASSERT_EQ(TableCreate(name.c_str(), 1, names, types), 0);
        }
    }
    HeldElsewhere holder(all);
    ASSERT_TRUE(holder.held());
    const Snapshot full = TakeSnapshot();
    EXPECT_EQ(Backup("A:\\BK", "19940101", "19941231"), 1);
    EXPECT_EQ(Describe(Errors()), "{ 86 }");
    EXPECT_TRUE(TakeSnapshot() == full);
}

TEST_F(BackupTest, EnterDownAndUpWalkRoundTheFieldsAndNReturnsToTheFieldLeft) {
    Keys keys;
    // Down goes from the name to the second field and Enter to the third, which takes 1994.12.31.
    keys.Key(kKeyDown).Key(kKeyEnter).Text("19941231");  // the last field
    keys.Key(kKeyDown).Text("A:\\B");                    // round to the first
    keys.Key(kKeyEsc).Key('n').Text("K");                // still the first
    // From the first field, Up goes to the third and Up again to the second. With B and K typed in
    // two visits, the dialog ends as A:\BK, 1994.06.01 to 1994.12.31.
    keys.Key(kKeyUp).Key(kKeyUp).Text("19940601");       // round back to the second
    keys.Key(kKeyEsc).Key('Y').Key(kKeyEnter);
    EXPECT_EQ(Backup(keys), 0);
    EXPECT_EQ(Describe(Errors()), "{ }");
    EXPECT_EQ(Read("A:\\BK").rows, MarketBetween(Day(1994, 6, 1), Day(1994, 12, 31)));
}

TEST_F(BackupTest, CancellingChangesNothingAndShowsNothing) {
    struct Case {
        const char* what;
        Keys keys;
    };
    Case cases[] = {
        {"Esc then Esc", Keys().Text("A:\\BK").Key(kKeyEsc).Key(kKeyEsc)},
        {"Esc, n, then Esc and Esc", Keys().Text("A:\\BK").Key(kKeyEsc).Key('n').Key(kKeyEsc, 2)},
        {"other keys at the question are ignored",
         Keys().Text("A:\\BK").Key(kKeyEsc).Key(kKeyEnter).Key('x').Key(kKeyEsc)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = TakeSnapshot();
        // The key count checked in Backup() matters here: had Enter or x answered the question,
        // the script's last Esc would not be read as part of the dialog.
        EXPECT_EQ(Backup(c.keys), 1);
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Completions().empty());
        EXPECT_TRUE(TakeSnapshot() == before);
    }
}

}  // namespace
}  // namespace maint_test

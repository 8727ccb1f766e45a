// Stored statistics: the STACOND characters written, what loading accepts
// and what it refuses, the stored rerun on the installed tables, and what
// a run leaves behind when it ends early or fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "StatisticsTestSupport.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"
#include "store/Registry.h"

namespace stats_test {
namespace {

using testing_support::ShowsText;

// SSEACOND and STACOND of the test's own, in the working directory.
void MakeDefinitionTables() {
    // The registry slots are pointed at the bare names created below, so a lookup through
    // kTableSSeaCond or kTableStaCond reaches these tables and not the installed ones.
    std::snprintf(TableRegistry[kTableSSeaCond].name, kTableEntrySize, "SSEACOND");
    std::snprintf(TableRegistry[kTableStaCond].name, kTableEntrySize, "STACOND");
    MakeTable("SSEACOND", {"TABLENO", "CONDNAME", "CONDFLAGS", "SHOWFLAGS"},
              {"S", "A36", "A35", "A35"});
    // The three text fields hold one character per parameter. STATGROUP: group field, period kind,
    // comparison kind. STATVALUE: extra values, first value field, second value field, result
    // field count. STATDATE: date field, number of date fields, periods per year.
    MakeTable("STACOND", {"TABLENO", "STATNAME", "STATGROUP", "STATVALUE", "STATDATE"},
              {"S", "A36", "A3", "A4", "A3"});
}

// Six fields: a text, a date, a text, a second date, a Y number and the
// number that belongs with it.
const std::vector<query_test::TestField> kSixFields = {
    {"NAME", "A8", "", "名称"}, {"DAY", "D", "", "日期"},  {"AREA", "A4", "", "区域"},
    {"DUE", "D", "", "到期"},   {"QTY", "N", "Y", "数量"}, {"AMOUNT", "$", "", "金额"},
};

// Starts each test with the six-field table as registry 12 and with both definition tables empty.
// Field numbers count from 1, so DAY is 2, DUE is 4, QTY is 5 and AMOUNT is 6.
class StoredTest : public SmallStatisticsTest {
  protected:
    // The base SetUp must run first: it prepares the small-table fixture and resets the shared
    // statistics state before any table is made.
    void SetUp() override {
        SmallStatisticsTest::SetUp();
        MakeSmall(kSixFields);
        MakeDefinitionTables();
    }
};

// Sets the members by hand in place of the dialogue and reads back what SaveStored(0) appends. A
// member at -1 is written as code 64, "@", and 0 as "A".
TEST_F(StoredTest, EachParameterIsOneCharacterOfCode65PlusItsValue) {
    auto s = OpenStatistics();
    // Counts the two date fields DAY and DUE. That count becomes the "C" in the middle of
    // STATDATE, and nothing else in this test sets it.
    s->CollectDateFields();
    s->groupField = 3;
    s->periodKind = s->compareKind = kQuarter;
    s->extraValues = 1;
    s->valueFields[0] = 5;
    s->valueFields[1] = 6;
    // The count depends on values and comparison: 11 for two values compared with an earlier
    // period, 3 for one value without comparison.
    s->resultFieldCount = 11;
    s->dateField = 4;
    std::snprintf(s->queryName, sizeof s->queryName, "季度");
    ASSERT_EQ(s->SaveStored(0), 0);

    // Members not set again keep their values from the first save: valueFields[0] is still 5 and
    // the date field count still 2, which gives the "F" and the middle "C" of the second record.
    s->groupField = 3;  // the Part's other example: by week, no comparison
    s->periodKind = kWeek;
    s->compareKind = kNoPeriod;
    s->extraValues = 0;
    s->valueFields[1] = -1;
    s->resultFieldCount = 3;
    s->dateField = 2;
    std::snprintf(s->queryName, sizeof s->queryName, "每周");
    ASSERT_EQ(s->SaveStored(0), 0);

    const auto rows = ReadRows("STACOND");
    ASSERT_EQ(rows.size(), 2u);
    // Traced: group 3, quarter 4, quarter 4 give "DEE"; 1, 5, 6, 11 give "BFGL"; date field 4, two
    // date fields, 0 periods per year give "ECA".
    EXPECT_EQ(rows[0], (std::vector<std::string>{"12", "季度", "DEE", "BFGL", "ECA"}));
    // Week is 1 and no comparison is 7, hence "DBH". The absent second value field, -1, is the "@"
    // in "AF@D".
    EXPECT_EQ(rows[1], (std::vector<std::string>{"12", "每周", "DBH", "AF@D", "CCA"}));
    const auto conditions = ReadRows("SSEACOND");
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0][1], "季度");
}

// With argument 1, SaveStored looks for the record by table number and name together. "same"
// exists for table 11 too, and that record must stay as it is, while "gone" matches nothing and is
// appended.
TEST_F(StoredTest, OverwritingReplacesTheRecordInPlaceOrAppendsWhenItIsGone) {
    AppendRecord("STACOND", {"12", "first", "CDH", "AF@D", "CCA"});
    AppendRecord("STACOND", {"11", "same", "CDH", "AF@D", "CCA"});  // another table's
    AppendRecord("STACOND", {"12", "same", "CDH", "AF@D", "CCA"});
    AppendRecord("SSEACOND", {"12", "same", "000000", "111111"});
    auto s = OpenStatistics();
    s->CollectDateFields();
    s->groupField = 1;
    s->periodKind = kDay;
    s->compareKind = kNoPeriod;
    s->valueFields[0] = 6;
    s->resultFieldCount = 3;
    s->dateField = 4;
    std::snprintf(s->queryName, sizeof s->queryName, "same");
    ASSERT_EQ(s->SaveStored(1), 0);
    std::snprintf(s->queryName, sizeof s->queryName, "gone");
    ASSERT_EQ(s->SaveStored(1), 0);
    const auto rows = ReadRows("STACOND");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"11", "same", "CDH", "AF@D", "CCA"}));
    // The third row changes where it stands: group 1, day 0, no comparison 7 give "BAH". The
    // second value field was never set, so it is still -1 and gives "@".
    EXPECT_EQ(rows[2], (std::vector<std::string>{"12", "same", "BAH", "AG@D", "ECA"}));
    EXPECT_EQ(rows[3][1], "gone");
    // One condition record was there for "same" and is replaced, not doubled; "gone" adds the
    // second.
    EXPECT_EQ(ReadRows("SSEACOND").size(), 2u);
}

// The reverse of saving: each character less 65 must come back in its member, and the period name,
// which is not stored, is rebuilt from the period kind and the periods per year.
TEST_F(StoredTest, LoadingRestoresTheParametersAndThePeriodName) {
    struct Case {
        const char* group;
        const char* value;
        const char* date;
        int perYear;
        const char* periodName;
    };
    // The last two rows group by a date field (2 and 4), so they carry 12 or 4 periods per year,
    // and the name comes from that number. The date field may then be "@", that is -1, or a real
    // field.
    const Case cases[] = {
        {"DBH", "AG@D", "CCA", 0, "按每周  统计"},
        {"BGG", "BFGL", "ECA", 0, "按每年  统计"},
        {"CDD", "AG@H", "@CM", 12, "按每年度月份统计"},
        {"EEE", "AF@H", "CCE", 4, "按每年度季度统计"},
    };
    for (const Case& c : cases) {
        // Both tables are emptied so that the one record called "name" belongs to this case; a
        // leftover from the previous round would match as well.
        TableEmpty("STACOND");
        TableEmpty("SSEACOND");
        AppendRecord("STACOND", {"12", "name", c.group, c.value, c.date});
        // The single "1" among the condition flags is what makes conditionCount 1 below.
        AppendRecord("SSEACOND", {"12", "name", "000010", "111111"});
        auto s = OpenStatistics();
        ScreenLog log(tm);
        Play(Keys());
        ASSERT_EQ(s->LoadStored("name"), 0) << c.group << c.value << c.date;
        EXPECT_TRUE(log.errors.empty());
        EXPECT_EQ(s->groupField, c.group[0] - 65);
        EXPECT_EQ(s->periodKind, c.group[1] - 65);
        EXPECT_EQ(s->compareKind, c.group[2] - 65);
        EXPECT_EQ(s->extraValues, c.value[0] - 65);
        EXPECT_EQ(s->valueFields[1], c.value[2] - 65);
        EXPECT_EQ(s->resultFieldCount, c.value[3] - 65);
        EXPECT_EQ(s->dateField, c.date[0] - 65);
        EXPECT_EQ(s->dateFieldCount, 2);
        EXPECT_EQ(s->periodsPerYear, c.perYear);
        EXPECT_STREQ(s->periodName, c.periodName);
        EXPECT_STREQ(s->queryName, "name");
        EXPECT_EQ(s->conditionCount, 1);
    }
}

// A stored statistics is outside input: characters that do not fit the
// table or each other are refused before anything is asked or run.
TEST_F(StoredTest, ParametersThatDoNotFitTheTableAreRefused) {
    // Each row breaks one rule, named in why. "DBH", "AG@D", "CCA" is the combination that loads
    // in the test above, and many rows differ from it by a single character.
    struct Case {
        const char* group;
        const char* value;
        const char* date;
        const char* why;
    };
    // Examples against the six fields: "H" is group field 7, one too many; "I" is period kind 8,
    // above the highest, 7; "CDA" claims three date fields where the table has two; "DBB" asks for
    // a comparison but keeps 3 result fields, where one compared value takes 7.
    const Case cases[] = {
        {"HBH", "AG@D", "CCA", "group field beyond the table"},
        {"@BH", "AG@D", "CCA", "no group field"},
        {"FBH", "AG@D", "CCA", "group field a number"},
        {"DIH", "AG@D", "CCA", "period kind above 7"},
        {"D@H", "AG@D", "CCA", "period kind below 0"},
        {"DBE", "AG@H", "CCA", "comparison of another kind"},
        {"DBH", "AB@D", "CCA", "value field a text"},
        {"DBH", "AZ@D", "CCA", "value field beyond the table"},
        {"DBH", "BGBE", "CCA", "second value field a text"},
        {"DBH", "CG@D", "CCA", "three value fields"},
        {"DBH", "AG@E", "CCA", "result fields for two values"},
        {"DBB", "AG@D", "CCA", "result fields without the comparison"},
        {"DBH", "AG@D", "CDA", "three date fields counted"},
        {"DBH", "AG@D", "CBA", "one date field counted"},
        {"DBH", "AG@D", "BCA", "date field a text"},
        {"DBH", "AG@D", "@CA", "no date field for a text grouping"},
        {"DHH", "AG@D", "CCA", "no period for a text grouping with dates"},
        {"DBH", "AG@D", "CCM", "months for a text grouping"},
        {"CDH", "AG@D", "@CA", "no year periods for a date grouping"},
        {"CEH", "AG@D", "@CM", "months by quarter"},
        {"CDH", "AG@D", "@CF", "five periods a year"},
        {"DB", "AG@D", "CCA", "field 3 short"},
        {"DBH", "AG@", "CCA", "field 4 short"},
        {"DBH", "AG@D", "", "field 5 empty"},
    };
    for (const Case& c : cases) {
        TableEmpty("STACOND");
        TableEmpty("SSEACOND");
        AppendRecord("STACOND", {"12", "name", c.group, c.value, c.date});
        AppendRecord("SSEACOND", {"12", "name", "000000", "111111"});
        auto s = OpenStatistics();
        ScreenLog log(tm);
        // No keys of its own: the Esc keys that Play adds close the error box.
        Play(Keys());
        EXPECT_EQ(s->LoadStored("name"), 1) << c.why;
        EXPECT_EQ(log.errors, std::vector<int>{151}) << c.why;
        // The group field still has its starting value, so a refused record has not been partly
        // taken over, even where its first character was valid.
        EXPECT_EQ(s->groupField, -1) << c.why;
    }
}

// The condition record alone is not enough. The STACOND record of the same name belongs to table
// 11, so the load ends with the same error 151 as a record that does not fit.
TEST_F(StoredTest, ANameWithoutItsRecordIsNotFound) {
    AppendRecord("STACOND", {"11", "name", "DBH", "AG@D", "CCA"});  // another table's
    AppendRecord("SSEACOND", {"12", "name", "000000", "111111"});
    auto s = OpenStatistics();
    ScreenLog log(tm);
    Play(Keys());
    EXPECT_EQ(s->LoadStored("name"), 1);
    EXPECT_EQ(log.errors, std::vector<int>{151});
}

TEST_F(SmallStatisticsTest, AStoredStatisticsOfATableWithoutDatesCountsEveryRecord) {
    MakeSmall({{"NAME", "A8", "", "名称"}, {"PRICE", "$", "", "单价"}});
    MakeDefinitionTables();
    AppendRecord("SMALL", {"a", "2"});
    AppendRecord("SMALL", {"b", "3"});
    AppendRecord("SMALL", {"a", "4"});
    // Decoded: group field 1, period and comparison 7 (none); no extra value, value field 2, 3
    // result fields; no date field, no date fields counted, 0 periods per year.
    AppendRecord("STACOND", {"12", "name", "BHH", "AC@D", "@AA"});
    AppendRecord("SSEACOND", {"12", "name", "00", "11"});
    // The table is not opened here as OpenStatistics does it: RunStored opens it itself.
    Statistics s(12);
    ScreenLog log(tm);
    Play(Keys().Key(kKeyEsc));  // the results menu
    ASSERT_EQ(s.RunStored("name"), 0);
    EXPECT_EQ(log.screens.size(), 1u);  // nothing asked
    ASSERT_EQ(s.rowCount, 2);
    // The sums are indexed by value, then by row. Group "a" adds 2 and 4 to 6, group "b" has only
    // its 3.
    EXPECT_EQ(s.sums[0][0], 6.0f);
    EXPECT_EQ(s.sums[0][1], 3.0f);
}

// --- Runs on the installed tables ----------------------------------------------

TEST_F(InstalledStatisticsTest, AStoredYearStatisticsAsksOnlyForItsYears) {
    auto s = std::make_unique<Statistics>(12);
    ScreenLog log(tm);
    // Four Del, four digits and Enter make 9 keys for each year, so screen 0 is the first year
    // question, screen 9 the second and screen 18 the results menu: 19 screens in all.
    Play(Keys()
             .Key(kKeyDel, 4)
             .Text("1995")
             .Key(kKeyEnter)
             .Key(kKeyDel, 4)
             .Text("1994")
             .Key(kKeyEnter)
             .Key(kKeyEsc));  // the results menu
    ASSERT_EQ(s->RunStored("季度金额同比分析"), 0);
    ASSERT_EQ(log.screens.size(), 19u);
    EXPECT_TRUE(ShowsText(log.At(0), 264, 166, "按每年度季度统计", 12));
    EXPECT_TRUE(ShowsText(log.At(0), 168, 130, "按 ", 14));
    EXPECT_TRUE(ShowsText(log.At(0), 192, 130, "填报日期", 12));
    EXPECT_TRUE(ShowsText(log.At(0), 256, 130, " 统计   ", 14));
    EXPECT_TRUE(ShowsText(log.At(0), 304, 130, "金额", 12));
    EXPECT_TRUE(ShowsText(log.At(0), 184, 290, "请输入年份：", 12));
    EXPECT_TRUE(ShowsText(log.At(9), 184, 290, "请输入年份：", 12));
    // The second question comes up with the year just confirmed, which is why the script deletes
    // four characters before typing 1994.
    EXPECT_TRUE(ShowsText(log.At(9), 224, 270, "1995", 14));
    EXPECT_TRUE(ShowsText(log.At(18), 8, 344, "请输入您的选择", 14));
    EXPECT_EQ(s->rowCount, 4);
    EXPECT_EQ(s->compareKind, kQuarter);
    // A range ends on the first day after it, so the fourth quarter of 1994 ends on 1995.01.01.
    EXPECT_EQ(s->earlier[3].end, Day("1995.01.01"));
    EXPECT_FALSE(TableThere("TMPTABLE"));
    EXPECT_FALSE(TableThere("RLTTABLE"));
}

// A file system whose writes to the result table's files fail after a
// number of them.
class FailingResultWrites : public platform::paradox::FileIo {
  public:
    explicit FailingResultWrites(int allowed) : allowed_(allowed) {}
    // Remembers the descriptors of files whose path contains RLTTABLE. The path is compared in
    // upper case, so the spelling of the file name on disk does not matter.
    int Open(const std::string& path, Mode mode) override {
        const int fd = FileIo::Open(path, mode);
        std::string upper = path;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (fd >= 0 && upper.find("RLTTABLE") != std::string::npos) result_.push_back(fd);
        return fd;
    }
    // The descriptor is forgotten before it is closed, because the system may give the same number
    // to the next file opened, whose writes would then fail too.
    int Close(int fd) override {
        result_.erase(std::remove(result_.begin(), result_.end(), fd), result_.end());
        return FileIo::Close(fd);
    }
    int Write(int fd, const void* buffer, std::size_t size) override {
        if (Fails(fd)) return -platform::paradox::kDiskFull;
        return FileIo::Write(fd, buffer, size);
    }
    // Shares the one allowance with Write, so it makes no difference which of the two calls a
    // table file is written with.
    int WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size) override {
        if (Fails(fd)) return -platform::paradox::kDiskFull;
        return FileIo::WriteAt(fd, offset, buffer, size);
    }
    int Sync(int) override { return 0; }
    int SyncDirectory(const std::string&) override { return 0; }
    int failed = 0;

  private:
    // Writes to other files return at the first test and do not use up the allowance. With
    // allowed_ at 2, the first two result writes pass and the third fails; the counter then stays
    // below zero, so every later one fails as well.
    bool Fails(int fd) {
        if (std::find(result_.begin(), result_.end(), fd) == result_.end()) return false;
        if (allowed_-- > 0) return false;
        ++failed;
        return true;
    }
    int allowed_;
    std::vector<int> result_;
};

// The regions by year, one value, no comparison, no conditions, no name.
Keys AreaByYear() {
    // End goes to the last row of the period list, the year, so the start is asked for as four
    // digits. The two "n" answer the comparison and the further conditions.
    return Keys()
        .Key(kKeyDown, 6)
        .Key(kKeyEnter)
        .Key(kKeyEnter)  // 报价
        .Key(kKeyEnter)  // 填报日期
        .Key(kKeyEnd)
        .Key(kKeyEnter)
        .Text("1995")
        .Key(kKeyEnter)
        .Text("n")
        .Text("n");
}

TEST_F(InstalledStatisticsTest, NoScratchTableIsLeftWhenTheResultTableCannotBeWritten) {
    int failedRuns = 0;
    // Each round lets one more write through, moving the failure from the first write of the
    // result table to later ones.
    for (int allowed = 0; allowed < 12; ++allowed) {
        FailingResultWrites io(allowed);
        // Declared after io and before s, so the statistics is destroyed while the replacement
        // file system is still in place, and io outlives both.
        platform::paradox::ScopedFileIo scope(io);
        Statistics s(12);
        Play(AreaByYear().Key(kKeyEsc).Key(kKeyEsc));
        const int result = s.RunFree();
        // With a larger allowance the run may finish without a failed write, so the result is
        // checked only where one failed; the scratch tables must be gone either way.
        if (io.failed > 0) {
            ++failedRuns;
            EXPECT_EQ(result, 1) << allowed << " writes";
        }
        EXPECT_FALSE(TableThere("TMPTABLE")) << allowed << " writes";
        EXPECT_FALSE(TableThere("RLTTABLE")) << allowed << " writes";
    }
    // Guards the test itself: if no write had failed, the loop would have proved nothing about the
    // error path.
    EXPECT_GT(failedRuns, 0);
}

TEST_F(InstalledStatisticsTest, NoScratchTableIsLeftAfterAFailedComputationOrSelection) {
    // The code table of AREA is missing: Compute fails after the selection.
    {
        ASSERT_TRUE(std::filesystem::remove(tm.directory() / "CODE" / "NATIZONE.DB"));
        Statistics s(12);
        ScreenLog log(tm);
        Play(AreaByYear());
        EXPECT_EQ(s.RunFree(), 1);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_FALSE(TableThere("TMPTABLE"));
        EXPECT_FALSE(TableThere("RLTTABLE"));
    }
    // An empty market table: the selection fails once TMPTABLE is made.
    {
        // The code table removed above is still missing, but the run does not get that far: 105
        // from the selection is the only error.
        ASSERT_EQ(TableEmpty("DATA\\MARKET"), 0);
        Statistics s(12);
        ScreenLog log(tm);
        Play(AreaByYear());
        EXPECT_EQ(s.RunFree(), 1);
        EXPECT_EQ(log.errors, std::vector<int>{105});
        EXPECT_FALSE(TableThere("TMPTABLE"));
    }
}

// Leaves by Esc rather than by an error, after the dialogue is complete but before any result is
// shown. RunFree must report 1 and clean up just as after a failure.
TEST_F(InstalledStatisticsTest, ARunLeftAtTheConditionsLeavesNothingBehind) {
    Statistics s(12);
    // Y to further conditions, 竞争单位 chosen, then Esc in the value entry.
    Keys keys = Keys()
                    .Key(kKeyDown, 6)
                    .Key(kKeyEnter)
                    .Key(kKeyEnter)
                    .Key(kKeyEnter)
                    .Key(kKeyEnd)
                    .Key(kKeyEnter)
                    .Text("1995")
                    .Key(kKeyEnter)
                    .Text("n")
                    .Text("y")
                    .Key(kKeyDown, 2)
                    .Key(kKeyEnter)
                    .Key(kKeyEsc)
                    .Key(kKeyEsc);
    Play(keys);
    EXPECT_EQ(s.RunFree(), 1);
    EXPECT_FALSE(TableThere("TMPTABLE"));
    EXPECT_FALSE(TableThere("RLTTABLE"));
    // The table context has to be closed on this way out too, not only the scratch tables removed.
    EXPECT_EQ(s.isOpen, 0);
}

}  // namespace
}  // namespace stats_test

// The computation on small tables of the tests' own: the four groupings,
// the rows' order and sums, 168, the wheel of the status window, the result
// table RLTTABLE, and what is left after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "StatisticsTestSupport.h"
#include "platform/paradox/FileIo.h"
#include "store/Registry.h"

namespace stats_test {
namespace {

using testing_support::ShowsText;

// Slots of TableRegistry that SetUp renames. A field's ENGCH record carries such a number in its
// codeTable column, which is how a grouping field leads to CODES, LINKED or LCODES.
constexpr int kCodeIndex = 17, kLinkedIndex = 0, kLinkedCodeIndex = 18;

// One field of SMALL together with its ENGCH description. The pointers are not owned; the tests
// fill them with string literals, or with pointers that outlive the call of Make.
struct Field {
    const char* name;
    const char* type;
    const char* role;
    // Index into TableRegistry, not a table name. 0 is also the slot of LINKED, so it points to a
    // table only together with a role such as G or X.
    int codeTable;
    // For the linked roles the first letter is the column of the linked table: B is its second, C
    // its third.
    const char* formula;
    const char* title;
};

// Fixture for running Compute without the dialogue: a test describes its market table with Make,
// gets a filled-in Statistics from Prepared, adjusts ranges or comparison on it, and then
// computes.
class ComputeTest : public SmallStatisticsTest {
  protected:
    // The base set-up runs first; the three names are then written over entries of the registry it
    // leaves behind.
    void SetUp() override {
        SmallStatisticsTest::SetUp();
        std::snprintf(TableRegistry[kCodeIndex].name, kTableEntrySize, "CODES");
        std::snprintf(TableRegistry[kLinkedIndex].name, kTableEntrySize, "LINKED");
        std::snprintf(TableRegistry[kLinkedCodeIndex].name, kTableEntrySize, "LCODES");
    }

    // The market table in the test: SMALL with these fields and records,
    // each described in ENGCH.
    void Make(const std::vector<Field>& fields, const std::vector<std::vector<std::string>>& rows) {
        // Both vectors hold pointers into fields, so fields has to live until MakeTable returns.
        std::vector<const char*> names, types;
        for (const Field& f : fields) {
            names.push_back(f.name);
            types.push_back(f.type);
            // Descriptions are appended, never replaced. A test that calls Make again in a loop
            // empties ENGCH first, or the descriptions of the previous round would still stand
            // there.
            AppendRecord("ENGCH",
                         {f.name, f.role, std::to_string(f.codeTable), f.formula, f.title});
        }
        MakeTable("SMALL", names, types);
        for (const auto& row : rows) AppendRecord("SMALL", row);
    }

    // A statistics as the dialogue leaves it, with TMPTABLE holding every
    // record of SMALL as the selection would.
    std::unique_ptr<Statistics> Prepared(int group, int value, int extra = 0) {
        // group and value are field numbers counted from 1. With extra 1 the second value is the
        // field right after the first, so a test's table must place the two side by side.
        auto statistics = OpenStatistics();
        statistics->groupField = static_cast<std::int16_t>(group);
        statistics->valueFields[0] = static_cast<std::int16_t>(value);
        statistics->valueFields[1] = static_cast<std::int16_t>(extra ? value + 1 : -1);
        statistics->extraValues = static_cast<std::int16_t>(extra);
        statistics->CollectDateFields();
        statistics->dateField = statistics->dateFields[0];
        // The range the dialogue leaves when the table has no date field. Tests that have one put
        // real ranges here before Compute.
        statistics->current[0] = {0, 1};
        // Group, value and share make three columns; the second value adds one. Tests that compare
        // two ranges set 7 or 11 instead.
        statistics->resultFieldCount = static_cast<std::int16_t>(3 + extra);
        // Compute uses up TMPTABLE, so it gets a copy and SMALL stays as the test wrote it.
        EXPECT_EQ(TableCopy("SMALL", "TMPTABLE"), 0);
        statistics->resultState = 1;
        return statistics;
    }

    // Reads just the first rowCount labels, so comparing with the expected list checks the number
    // of rows and their order at once.
    static std::vector<std::string> Labels(const Statistics& s) {
        std::vector<std::string> labels;
        for (int i = 0; i < s.rowCount; ++i) labels.push_back(s.labels[i]);
        return labels;
    }
};

const std::vector<Field> kTextTable = {
    {"NAME", "A8", "", 0, "", "名称"},
    {"PRICE", "$", "", 0, "", "单价"},
    {"QTY", "N", "", 0, "", "数量"},
};

// The first value alone decides whether a row stays: "a" sums to 1 - 1 = 0 and is dropped although
// its QTY adds up to 2. The blank name is a value like the others and keeps its row.
TEST_F(ComputeTest, ValuesMakeRowsInTheOrderOfTheirFirstRecordWithPositiveSumsOnly) {
    Make(kTextTable, {{"b", "2.5", "1"},
                      {"a", "1", "1"},
                      {"zero", "0", "1"},
                      {"b", "0.1", "1"},
                      {"minus", "-3", "1"},
                      {"a", "-1", "1"},
                      {"", "4", "1"},
                      {"c", "16777216", "1"},
                      {"c", "1", "1"},
                      {"c", "1", "1"}});
    auto s = Prepared(1, 2, 1);
    ASSERT_EQ(s->Compute(), 0);
    EXPECT_EQ(Labels(*s), (std::vector<std::string>{"b", "", "c"}));
    EXPECT_EQ(s->sums[0][0], static_cast<float>(2.5 + static_cast<double>(0.1)));
    EXPECT_EQ(s->sums[1][0], 2.0f);
    // 16777216 is 2^24, beyond which a float no longer holds every integer. 16777216 + 1 rounds
    // back to 16777216, twice over, so the expectation fails if the total is kept in double and
    // narrowed at the end (16777218).
    EXPECT_EQ(s->sums[0][2], 16777216.0f);  // each 1 is lost in 32 bits
    EXPECT_EQ(s->sums[1][2], 3.0f);
    EXPECT_FALSE(TableThere("TMPTABLE"));
    EXPECT_TRUE(TableThere("RLTTABLE"));
    // Six distinct names: b, a, zero, minus, the blank and c.
    EXPECT_EQ(SharedStatistics().progress, 6u);  // one turn a value, also those left out
}

// Unlike grouping by values, codes without records and codes with sums below zero keep their rows.
// "X" is not in CODES, so its 7 shows up in no row; A gives 2 - 9 = -7 and B gives 5 + 1 = 6.
TEST_F(ComputeTest, CodesMakeARowForEveryCodeInTheCodeTablesOrder) {
    Make({{"AREA", "A4", "Z", kCodeIndex, "", "区域"}, {"PRICE", "$", "", 0, "", "单价"}},
         {{"B", "5"}, {"X", "7"}, {"B", "1"}, {"A", "2"}, {"A", "-9"}});
    MakeTable("CODES", {"CODE", "NAME"}, {"A4", "A8"});
    for (const char* code : {"C", "A", "B", "D"}) AppendRecord("CODES", {code, "x"});
    auto s = Prepared(1, 2);
    ASSERT_EQ(s->Compute(), 0);
    EXPECT_EQ(Labels(*s), (std::vector<std::string>{"C", "A", "B", "D"}));
    EXPECT_EQ(s->sums[0][0], 0.0f);
    EXPECT_EQ(s->sums[0][1], -7.0f);  // a negative code row stays
    EXPECT_EQ(s->sums[0][2], 6.0f);
    // One turn a code, whatever the number of records.
    EXPECT_EQ(SharedStatistics().progress, 4u);
}

// The records whose grouping value is blank get a row of their own after
// the codes; a record without a date adds to no sum, and a blank value adds
// nothing.
TEST_F(ComputeTest, ABlankGroupValueHasItsOwnRowAndUndatedRecordsAddNothing) {
    // Of the six records two count: A's 5 and the blank's 3. A's 7 and the blank's 11 have no
    // date, and the other two have no price.
    Make({{"AREA", "A4", "Z", kCodeIndex, "", "区域"},
          {"DAY", "D", "", 0, "", "日期"},
          {"PRICE", "$", "", 0, "", "单价"}},
         {{"A", "1995-02-01", "5"},
          {"", "", ""},
          {"", "1995-02-02", "3"},
          {"A", "", "7"},
          {"A", "1995-02-03", ""},
          {"", "", "11"}});
    MakeTable("CODES", {"CODE", "NAME"}, {"A4", "A8"});
    for (const char* code : {"A", "B"}) AppendRecord("CODES", {code, "x"});
    auto s = Prepared(1, 3);
    // With a date field present the {0, 1} from Prepared has to give way to a real range, here the
    // year 1995.
    s->current[0] = {Day("1995.01.01"), Day("1995.12.31")};
    ASSERT_EQ(s->Compute(), 0);
    EXPECT_EQ(Labels(*s), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(s->sums[0][0], 5.0f);
    EXPECT_EQ(s->sums[0][1], 0.0f);
    EXPECT_EQ(s->sums[0][2], 3.0f);
}

// Grouping by linked values drops a value without records, while grouping by linked codes keeps
// it: "none" is missing from the first result and has a zero row in the second.
TEST_F(ComputeTest, LinkedValuesComeInTheLinkedTablesOrderAndLinkedCodesFromItsCodeTable) {
    // GOODS picks from LINKED's second column (formula "B"); ORIGIN derives
    // the third (formula "C"), whose own role is Z over LCODES.
    Make({{"GOODS", "A8", "G", kLinkedIndex, "BA", "商品"},
          {"ORIGIN", "A6", "X", kLinkedIndex, "CA", "产地"},
          {"PRICE", "$", "", 0, "", "单价"}},
         {{"tea", "north", "1"},
          {"rice", "south", "2"},
          {"salt", "north", "4"},
          {"tea", "east", "8"},
          {"gold", "west", "16"}});
    MakeTable("LINKED", {"GDNO", "GDNAME", "GDORIGIN"}, {"A4", "A8", "A6"});
    // The linked table's own columns need descriptions too: the role Z and the code table of
    // GDORIGIN are found there, not in the record for ORIGIN.
    AppendRecord("ENGCH", {"GDNO", "", "0", "", "编号"});
    AppendRecord("ENGCH", {"GDNAME", "", "0", "", "品名"});
    AppendRecord("ENGCH", {"GDORIGIN", "Z", std::to_string(kLinkedCodeIndex), "", "产地"});
    for (const auto& row : std::vector<std::vector<std::string>>{{"1", "salt", "north"},
                                                                 {"2", "none", "north"},
                                                                 {"3", "tea", "east"},
                                                                 {"4", "salt", "north"},
                                                                 {"5", "rice", "south"}})
        AppendRecord("LINKED", row);
    // "south" is left out on purpose: rice, the one record from there, then adds its 2 to no row.
    MakeTable("LCODES", {"CODE"}, {"A6"});
    for (const char* code : {"west", "east", "north", "none"}) AppendRecord("LCODES", {code});

    auto goods = Prepared(1, 3);
    ASSERT_EQ(goods->Compute(), 0);
    // No row for "none" (no record) nor "gold" (not in LINKED); one for salt.
    EXPECT_EQ(Labels(*goods), (std::vector<std::string>{"salt", "tea", "rice"}));
    // tea occurs twice in SMALL, 1 + 8.
    EXPECT_EQ(goods->sums[0][1], 9.0f);
    // Both statistics work under the same table names TMPTABLE and RLTTABLE, so the first is
    // destroyed before the second is prepared.
    goods.reset();

    auto origin = Prepared(2, 3);
    ASSERT_EQ(origin->Compute(), 0);
    EXPECT_EQ(Labels(*origin), (std::vector<std::string>{"west", "east", "north", "none"}));
    EXPECT_EQ(origin->sums[0][0], 16.0f);
    // north collects tea's 1 and salt's 4. The ORIGIN column of SMALL decides, not the origin
    // LINKED gives for the goods: there the first tea would be east.
    EXPECT_EQ(origin->sums[0][2], 5.0f);
    EXPECT_EQ(origin->sums[0][3], 0.0f);
}

// H asks for the eighth column and LINKED has one. The error comes before any result table exists.
TEST_F(ComputeTest, ALinkedColumnTheLinkedTableLacksIsRefused) {
    Make({{"GOODS", "A8", "G", kLinkedIndex, "H", "商品"}, {"PRICE", "$", "", 0, "", "单价"}},
         {{"tea", "1"}});
    MakeTable("LINKED", {"GDNO"}, {"A4"});
    AppendRecord("ENGCH", {"GDNO", "", "0", "", "编号"});
    auto s = Prepared(1, 2);
    ScreenLog log(tm);
    Play(Keys());
    EXPECT_EQ(s->Compute(), 1);
    EXPECT_EQ(log.errors, std::vector<int>{153});
    EXPECT_FALSE(TableThere("RLTTABLE"));
}

// 500 rows are accepted and the 501st gives 168, both for rows made from values and for rows made
// from codes. With codes the number of records does not matter: 3 values against 501 codes still
// fail.
TEST_F(ComputeTest, MoreThanFiveHundredRowsAreTooMany) {
    struct Case {
        int values;  // distinct values in the records
        int codes;   // codes in the code table (0: group by values)
        int error;
    };
    for (const Case& c : {Case{500, 0, 0}, Case{501, 0, 168}, Case{3, 500, 0}, Case{3, 501, 168}}) {
        // Each case builds its tables afresh under the same names, and ENGCH is emptied because
        // the role of NAME changes between the cases.
        TableDelete("SMALL");
        TableDelete("CODES");
        TableEmpty("ENGCH");
        const char* role = c.codes ? "Z" : "";
        Make({{"NAME", "A6", role, kCodeIndex, "", "名称"}, {"PRICE", "$", "", 0, "", "单价"}}, {});
        {
            // The records go in through one open handle and one buffer; both are closed before
            // Prepared copies the table.
            TableHandle t = 0;
            RecordHandle r = 0;
            ASSERT_EQ(TableOpen("SMALL", &t, 0, 0), 0);
            ASSERT_EQ(RecordBufferOpen(t, &r), 0);
            for (int i = 0; i < c.values; ++i) {
                PutAlpha(r, 1, ("v" + std::to_string(i)).c_str());
                // A positive price is needed for the row to count at all: with 0 each value would
                // be dropped and the limit never reached.
                PutDouble(r, 2, 1);
                ASSERT_EQ(RecordAppend(t, r), 0);
            }
            RecordBufferClose(r);
            TableClose(t);
        }
        // Made in the value cases too, where it stays empty and the blank role leaves it without
        // effect.
        MakeTable("CODES", {"CODE"}, {"A6"});
        for (int i = 0; i < c.codes; ++i) AppendRecord("CODES", {"v" + std::to_string(i)});
        // The progress counter is shared by all statistics of a run and would carry over from the
        // case before, upsetting the count of 500 below.
        StatisticsSharedReset();
        auto s = Prepared(1, 2);
        ScreenLog log(tm);
        Play(Keys());
        EXPECT_EQ(s->Compute(), c.error ? 1 : 0) << c.values << " values, " << c.codes << " codes";
        EXPECT_EQ(log.errors, c.error ? std::vector<int>{168} : std::vector<int>{});
        // Holds after the failure as well: the row that is too many is not counted.
        EXPECT_EQ(s->rowCount, 500);
        EXPECT_EQ(TableThere("RLTTABLE"), c.error == 0);
        if (c.error != 0) {
            // The status window still stands, its wheel at the 500th turn.
            EXPECT_TRUE(ShowsText(log.At(0), 280, 98, "正在统计，请等待 ......", 12));
            EXPECT_TRUE(ShowsText(log.At(0), 328, 116, "\xA6\xBB", 12));
            EXPECT_EQ(SharedStatistics().progress, 500u);
        }
        s.reset();
        // A failed case and a successful one leave different tables behind; the next one starts
        // without either.
        TableDelete("TMPTABLE");
        TableDelete("RLTTABLE");
    }
}

// Twelve half-open ranges a year, each starting where the one before ends. The record of
// 1996-01-01 lies on the end of December and falls in no range, so its 32 appears nowhere.
TEST_F(ComputeTest, TheMonthsOfAYearTurnTheWheelOnceARecordAndAMonth) {
    Make({{"DAY", "D", "", 0, "", "日期"}, {"PRICE", "$", "", 0, "", "单价"}},
         {{"1995-01-01", "1"},
          {"1995-01-31", "2"},
          {"1995-02-01", "4"},
          {"1994-12-31", "8"},
          {"1995-12-31", "16"},
          {"1996-01-01", "32"},
          {"1994-03-05", "64"}});
    auto s = Prepared(1, 2);
    s->periodsPerYear = 12;
    s->periodKind = kMonth;
    s->compareKind = kMonth;
    // Group, then value and share for each of the two years, then change and ratio: 1 + 2 + 2 + 2.
    s->resultFieldCount = 7;
    std::snprintf(s->periodName, sizeof s->periodName, "%s", kYearMonthsName);
    // YearRanges works from the start of the first range, so that has to be set before the call.
    // The labels are filled once, as both years share them.
    s->current[0].start = Day("1995.01.01");
    YearRanges(12, s->current, s->labels);
    s->earlier[0].start = Day("1994.01.01");
    YearRanges(12, s->earlier, nullptr);
    // Starting from 3 shows that Compute adds to the counter instead of resetting it.
    SharedStatistics().progress = 3;
    ASSERT_EQ(s->Compute(), 0);
    EXPECT_EQ(s->rowCount, 12);
    EXPECT_STREQ(s->labels[11], "第12月份");
    EXPECT_EQ(s->sums[0][0], 3.0f);
    EXPECT_EQ(s->sums[0][1], 4.0f);
    // A month without records keeps its row, which the earlier year needs here: its March has 64.
    EXPECT_EQ(s->sums[0][2], 0.0f);
    EXPECT_EQ(s->sums[0][11], 16.0f);
    EXPECT_EQ(s->earlierSums[0][11], 8.0f);
    EXPECT_EQ(s->earlierSums[0][2], 64.0f);
    // 12 months times 7 records are 84 turns, on top of the 3.
    EXPECT_EQ(SharedStatistics().progress, 3u + 12u * 7u);
}

TEST_F(ComputeTest, ALongGroupingValueIsCutToWholeCharactersOfItsLabel) {
    const std::string ascii(60, 'x');
    std::string chinese(47, 'y');
    chinese += "中文";  // 47 + 2 fits in 49 bytes; the second character does not
    // A60 holds both names whole, so the cut to 49 bytes comes from the label and not from the
    // field.
    Make({{"NAME", "A60", "", 0, "", "名称"}, {"PRICE", "$", "", 0, "", "单价"}},
         {{ascii, "1"}, {chinese, "2"}});
    auto s = Prepared(1, 2);
    ASSERT_EQ(s->Compute(), 0);
    ASSERT_EQ(s->rowCount, 2);
    EXPECT_EQ(std::string(s->labels[0]), ascii.substr(0, 49));
    EXPECT_EQ(std::string(s->labels[1]), chinese.substr(0, 49));
    // The result table gets the shortened label, not the full value from the record.
    EXPECT_EQ(ReadRows("RLTTABLE")[0][0], ascii.substr(0, 49));
}

// The table exists and has its fields but no record, which ends in error 105.
TEST_F(ComputeTest, NoSelectedRecordIsTheEmptyTableError) {
    Make(kTextTable, {});
    auto s = Prepared(1, 2);
    ScreenLog log(tm);
    Play(Keys());
    EXPECT_EQ(s->Compute(), 1);
    EXPECT_EQ(log.errors, std::vector<int>{105});
}

// --- The result table -----------------------------------------------------------

std::vector<std::string> FieldsOf(const char* table) {
    // A table that does not open gives an empty list, which then fails the comparison in the test.
    std::vector<std::string> fields;
    TableHandle t = 0;
    if (TableOpen(table, &t, 0, 0) != 0) return fields;
    int count = 0;
    FieldCount(t, &count);
    // The engine counts fields from 1.
    for (int f = 1; f <= count; ++f) {
        char name[32] = {}, type[8] = {};
        FieldName(t, f, sizeof name, name);
        FieldType(t, f, sizeof type, type);
        fields.push_back(std::string(name) + ":" + type);
    }
    TableClose(t);
    return fields;
}

// CreateResultTable is called directly, without records or sums. The digit after a value's name or
// Radio is the range, 0 for the current and 1 for the earlier; after ChgNum and ChgRadio it is the
// value.
TEST_F(ComputeTest, TheResultTableHasItsFieldsForOneOrTwoValuesWithAndWithoutComparison) {
    struct Case {
        const char* groupType;
        int extra;
        bool compares;
        std::vector<std::string> fields;
    };
    // The group column is at least A8, which is also the length of the totals label. A12 keeps its
    // width, and a date becomes A10, room for a text such as 1995.01.01.
    const Case cases[] = {
        {"A4", 0, false, {"NAME:A8", "PRICE0:A10", "Radio0:A6"}},
        {"A12", 1, false, {"NAME:A12", "PRICE0:A10", "QTY0:A10", "Radio0:A6"}},
        {"A8",
         0,
         true,
         {"NAME:A8", "PRICE0:A10", "Radio0:A6", "PRICE1:A10", "Radio1:A6", "ChgNum0:A10",
          "ChgRadio0:A6"}},
        {"D",
         1,
         true,
         {"NAME:A10", "PRICE0:A10", "QTY0:A10", "Radio0:A6", "PRICE1:A10", "QTY1:A10", "Radio1:A6",
          "ChgNum0:A10", "ChgRadio0:A6", "ChgNum1:A10", "ChgRadio1:A6"}},
    };
    for (const Case& c : cases) {
        TableDelete("SMALL");
        TableEmpty("ENGCH");
        Make({{"NAME", c.groupType, "", 0, "", "名称"},
              {"PRICE", "$", "", 0, "", "单价"},
              {"QTY", "N", "", 0, "", "数量"}},
             {});
        auto s = Prepared(1, 2, c.extra);
        s->compareKind = c.compares ? kWeek : kNoPeriod;
        s->periodKind = kWeek;
        // Has to agree with the values and the comparison set above. Two values compared give 1 +
        // 2 * 3 + 2 * 2 = 11.
        s->resultFieldCount = static_cast<std::int16_t>(c.fields.size());
        ASSERT_EQ(s->CreateResultTable(), 0) << c.groupType;
        EXPECT_EQ(FieldsOf("RLTTABLE"), c.fields) << c.groupType;
        EXPECT_EQ(s->resultTableCreated, 1);
    }
}

// The share belongs to the first value: a has 1234.625 of 1237.625, or 99.76%, while its quantity
// would be 2 of 3. The totals run over the rows that stay, so b's -12.5 and 0.125 are missing from
// them.
TEST_F(ComputeTest, TheResultRowsHoldNumberTextsSharesChangesAndTheTotals) {
    Make({{"NAME", "A4", "", 0, "", "名称"},
          {"DAY", "D", "", 0, "", "日期"},
          {"PRICE", "$", "", 0, "", "单价"},
          {"QTY", "N", "", 0, "", "数量"}},
         {{"a", "1995-02-01", "1234.5", "1"},
          {"a", "1995-01-01", "1000", "2"},
          {"b", "1995-02-10", "-12.5", "0.125"},
          {"c", "1995-02-03", "3", "1"},
          {"a", "1995-02-28", "0.125", "1"}});
    auto s = Prepared(1, 3, 1);
    s->periodKind = s->compareKind = kMonth;
    std::snprintf(s->periodName, sizeof s->periodName, "%s", kPeriodNames[kMonth]);
    // The end of a range is its first day outside: February 28th counts, and February 1st belongs
    // to the current month, not the earlier one.
    s->current[0] = {Day("1995.02.01"), Day("1995.03.01")};
    s->earlier[0] = {Day("1995.01.01"), Day("1995.02.01")};
    s->resultFieldCount = 11;
    ASSERT_EQ(s->Compute(), 0);
    const auto rows = ReadRows("RLTTABLE");
    ASSERT_EQ(rows.size(), 3u);  // "b" has no positive sum; "a", "c" and the totals
    // %g rounds the halves to even: 1234.625 with 6 digits is 1234.62.
    const std::vector<std::string> a = {"a",    "1234.62", "2",      "99.76%", "1000", "2",
                                        "100%", "234.62",  "23.46%", "0",      "0%"};
    EXPECT_EQ(rows[0], a);
    // No earlier sums: the change ratio is 100%, the earlier share 0%.
    const std::vector<std::string> c = {"c",  "3", "1",    "0.242%", "0",   "0",
                                        "0%", "3", "100%", "1",      "100%"};
    EXPECT_EQ(rows[1], c);
    const std::vector<std::string> total = {"总    计", "1237.62", "3",      "100%", "1000", "2",
                                            "100%",     "237.62",  "23.76%", "1",    "50%"};
    EXPECT_EQ(rows[2], total);
    // The upper heading over the table's columns.
    // "┃" and 6 blanks, the group column (8), "┃", then (32 - 6) / 2 blanks.
    EXPECT_EQ(std::string(s->compareHeader[1]).find("本月  "), 31u);
    EXPECT_NE(std::string(s->compareHeader[1]).find("单价变化"), std::string::npos);
}

// The table has no date field, so no period name is set. The second CreateResultTable must also
// succeed with the RLTTABLE of the first call already there.
TEST_F(ComputeTest, WithoutDatesTheHeadingsPeriodIsThePeriodWord) {
    Make(kTextTable, {{"a", "1", "1"}});
    auto s = Prepared(1, 2);
    s->compareKind = kNoPeriod;
    ASSERT_EQ(s->CreateResultTable(), 0);
    s->compareKind = kDay;  // a comparison without dates cannot come from the dialogue
    s->resultFieldCount = 7;
    ASSERT_EQ(s->CreateResultTable(), 0);
    EXPECT_NE(std::string(s->compareHeader[1]).find("本  期"), std::string::npos);
    EXPECT_NE(std::string(s->compareHeader[1]).find("上  期"), std::string::npos);
}

// Whether the text stands anywhere on the screen in that colour.
bool ScreenShows(const platform::Framebuffer& fb, const char* text, int colour) {
    // Tries every pixel row but only each eighth column, so text that starts off the 8-pixel grid
    // is not found. The limits keep one 16 x 16 character on the screen.
    for (int y = 0; y + 16 <= 480; ++y) {
        for (int x = 0; x + 16 <= 640; x += 8) {
            if (testing_support::TextIsAt(fb, x, y, text, colour)) return true;
        }
    }
    return false;
}

// This week has 2 for a and 2 for b, the week before 5 and 3. The earlier shares are 5 / 8 =
// 62.5%, or 225 degrees, and 3 / 8 = 37.5%.
TEST_F(ComputeTest, TheResultsMenuBrowsesWithTheHeadingChartsBothRangesAndDeletesTheTable) {
    Make({{"NAME", "A4", "", 0, "", "名称"},
          {"DAY", "D", "", 0, "", "日期"},
          {"PRICE", "$", "", 0, "", "单价"}},
         {{"a", "1995-03-06", "2"},
          {"b", "1995-03-07", "2"},
          {"b", "1995-03-01", "3"},
          {"a", "1995-02-27", "5"}});
    auto s = Prepared(1, 3);
    s->periodKind = s->compareKind = kWeek;
    std::snprintf(s->periodName, sizeof s->periodName, "%s", kPeriodNames[kWeek]);
    // March 6th ends the earlier range and starts this one; as ends are exclusive, a's record of
    // that day counts once, here.
    s->current[0] = {Day("1995.03.06"), Day("1995.03.13")};
    s->earlier[0] = {Day("1995.02.27"), Day("1995.03.06")};
    s->resultFieldCount = 7;
    ASSERT_EQ(s->Compute(), 0);
    ScreenLog log(tm);
    Play(Keys()
             .Key(kKeyEnter)  // browse
             .Key(kKeyEsc)
             .Key(kKeyDown, 2)
             .Key(kKeyEnter)  // charts
             .Key(kKeyEnter)  // the pie of this week
             .Key(kKeyEnter)  // then of the week before
             .Key(kKeyEsc)
             .Key(kKeyEsc));
    s->ShowResults();
    // One screen a key, taken as the key is asked for and so before it acts: 0 is the menu, 1 the
    // viewer opened by the first Enter, 6 the first pie and 7 the second.
    ASSERT_EQ(log.screens.size(), 9u);
    EXPECT_TRUE(ShowsText(log.At(0), 32, 150, "浏览结果", 14));
    EXPECT_TRUE(ShowsText(log.At(0), 32, 204, "退    出", 0));
    // The viewer: the upper heading over the field captions.
    EXPECT_TRUE(ScreenShows(log.At(1), "本周  ", 0));
    EXPECT_TRUE(ScreenShows(log.At(1), "单价", 0));
    // The pies of both ranges with their legends.
    EXPECT_TRUE(ShowsText(log.At(6), 168, 58, "本周  统计", 14));
    EXPECT_TRUE(ShowsText(log.At(7), 168, 58, "上周  统计", 14));
    EXPECT_TRUE(ShowsText(log.At(6), 568, 58, "a", 12));  // the first legend entry
    // The shares of the week before: a's label beside the middle of its
    // 225 degrees, b's below the pie.
    EXPECT_TRUE(ShowsText(log.At(7), 242, 107, "62.5%", 12));
    EXPECT_TRUE(ShowsText(log.At(7), 381, 350, "37.5%", 12));
    // Leaving the menu removes the result table and clears the state, so nothing of this result
    // remains for a later statistics.
    EXPECT_FALSE(TableThere("RLTTABLE"));
    EXPECT_EQ(s->resultState, 0);
}

}  // namespace
}  // namespace stats_test

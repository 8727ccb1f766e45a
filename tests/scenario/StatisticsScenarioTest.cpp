// The two statistics entries of the menu on the installed tables. Each
// result table is compared with the rows computed here from `tabledump` of
// MARKET and of the code and goods tables: the groups, their order, the
// 32-bit sums (every value added in double precision and rounded to 32 bits,
// in record order) and the texts of the result table.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScreenReader.h"
#include "stats/NumberText.h"
#include "stats/PercentText.h"

namespace {

using scenario::Csv;
using scenario::Scenario;
using scenario::ScriptBytes;
using scenario::Utf8;

// --- tabledump's CSV ------------------------------------------------------------

Csv Dump(const std::filesystem::path& directory, const char* table) {
    return scenario::DumpCsv(directory, table);
}

// --- The rows expected ----------------------------------------------------------

// [from, to) as YYYY-MM-DD, which compare as the dates do.
struct Range {
    // Dates compare as plain text, which works because the parts are zero padded and run from year
    // to day. The end is left out, so 1995-07-01 belongs to the quarter that starts there and not
    // to the one before. An empty date cell sorts before any start and therefore falls in no
    // range.
    std::string from, to;
    bool Holds(const std::string& date) const { return from <= date && date < to; }
};

// Running sums of one result row, indexed like Statistic::values, so a statistic can sum at most
// two columns. The zero initialisers matter: GroupSums creates entries through the map's
// operator[] and adds to them straight away.
struct Sums {
    float current[2] = {0, 0};
    float earlier[2] = {0, 0};
};

// Rounds to 32 bits after every single addition, so the result depends on record order. Starting
// from 16777216, adding 1 twice leaves 16777216, while adding 2 once gives 16777218. Summing in
// double and rounding at the end would not reproduce the expected cells. std::stod throws on a
// text that is no number, including an empty one.
void Add(float& sum, const std::string& value) {
    sum = static_cast<float>(static_cast<double>(sum) + std::stod(value));
}

// One statistic as the expected rows are computed from it. The tests fill it by position, so the
// order of the fields counts. `current` needs at least one range, because GroupSums reads its
// first element without a check.
struct Statistic {
    std::string group;                // the MARKET column grouped by
    std::vector<std::string> values;  // one or two MARKET columns summed
    // Used by GroupSums only. PeriodRows takes the date from `group`, which is why the date field
    // test passes an empty text here.
    std::string date = "RPTDATE";
    std::vector<Range> current;  // one range, or the periods of a year
    // When this is not empty, PeriodRows pairs it with `current` by index, so it then needs as
    // many ranges as `current`.
    std::vector<Range> earlier;  // empty: no comparison
};

// The sums of each group key over the records, in record order.
std::map<std::string, Sums> GroupSums(const Csv& market, const Statistic& s) {
    std::map<std::string, Sums> groups;
    const std::size_t g = market.Column(s.group), d = market.Column(s.date);
    for (const auto& row : market.rows) {
        // The entry is made before any date is tested, so a key whose records all lie outside the
        // ranges is still in the map, with zero sums. RowsOf decides whether such a key gets a
        // row.
        Sums& sums = groups[row[g]];
        for (std::size_t j = 0; j < s.values.size(); ++j) {
            const std::string& v = row[market.Column(s.values[j])];
            if (s.current[0].Holds(row[d])) Add(sums.current[j], v);
            // Only the first range of each list counts here; statistics with several periods go
            // through PeriodRows. The emptiness test has to come first, since an empty list has no
            // element 0.
            if (!s.earlier.empty() && s.earlier[0].Holds(row[d])) Add(sums.earlier[j], v);
        }
    }
    return groups;
}

// The sums of each period of a year grouped by the date itself.
std::vector<std::pair<std::string, Sums>> PeriodRows(const Csv& market, const Statistic& s) {
    // The whole table is scanned once per period, so the rows come in calendar order and a period
    // without records still gives a row of zeros.
    std::vector<std::pair<std::string, Sums>> rows;
    const std::size_t d = market.Column(s.group);
    // The number of ranges picks the label: twelve ranges give 第1月份 to 第12月份, any other number is
    // labelled as quarters, 第1季度 and so on.
    const bool months = s.current.size() == 12;
    for (std::size_t i = 0; i < s.current.size(); ++i) {
        Sums sums;
        for (const auto& row : market.rows) {
            for (std::size_t j = 0; j < s.values.size(); ++j) {
                const std::string& v = row[market.Column(s.values[j])];
                if (s.current[i].Holds(row[d])) Add(sums.current[j], v);
                if (!s.earlier.empty() && s.earlier[i].Holds(row[d])) Add(sums.earlier[j], v);
            }
        }
        rows.push_back(
            {Utf8(u8"第") + std::to_string(i + 1) + (months ? Utf8(u8"月份") : Utf8(u8"季度")),
             sums});
    }
    return rows;
}

// The cell text comes from the formatter in stats/NumberText.h, which writes into a buffer of the
// size that header states. The std::string is built before the local buffer goes away.
std::string Number(double x) {
    char text[kNumberTextSize];
    return NumberCellText(x, text);
}
std::string Percent(double ratio) {
    char text[kPercentTextSize];
    return PercentText(ratio, text);
}
// Divides in double and rounds the quotient to 32 bits, so 1/3 reaches Percent as about
// 0.33333334. It does not guard against a zero divisor; the callers test for that first.
float Quotient(float a, float b) {
    return static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
}

// The texts of the result table for these rows: per row the sums and the
// share of each range, the changes and their ratios; then the totals.
std::vector<std::vector<std::string>> ResultTexts(
    const std::vector<std::pair<std::string, Sums>>& rows, int values, bool compares) {
    // The totals add up the already rounded row sums in row order, rounding again after each step,
    // rather than going back to the records. Rows that RowsOf left out therefore do not count in
    // the totals or in the shares.
    Sums totals;
    for (const auto& [label, sums] : rows) {
        for (int j = 0; j < values; ++j) {
            totals.current[j] =
                static_cast<float>(static_cast<double>(totals.current[j]) + sums.current[j]);
            if (compares)
                totals.earlier[j] =
                    static_cast<float>(static_cast<double>(totals.earlier[j]) + sums.earlier[j]);
        }
    }
    std::vector<std::vector<std::string>> texts;
    for (const auto& [label, sums] : rows) {
        std::vector<std::string> row{label};
        for (int j = 0; j < values; ++j) row.push_back(Number(sums.current[j]));
        // The share is taken from the first summed column only, even when there are two. With QTY
        // sums of 30 and 10 the shares are 0.75 and 0.25, whatever the AMOUNT sums are. A zero
        // total gives a share of 0 instead of a division by zero.
        row.push_back(
            Percent(totals.current[0] != 0 ? Quotient(sums.current[0], totals.current[0]) : 0));
        if (compares) {
            for (int j = 0; j < values; ++j) row.push_back(Number(sums.earlier[j]));
            row.push_back(
                Percent(totals.earlier[0] != 0 ? Quotient(sums.earlier[0], totals.earlier[0]) : 0));
            for (int j = 0; j < values; ++j) {
                // The change is rounded to 32 bits before it is printed and divided. The totals
                // row below keeps its change in double, so the two must not be merged into one
                // helper without keeping that difference.
                const float change =
                    static_cast<float>(static_cast<double>(sums.current[j]) - sums.earlier[j]);
                row.push_back(Number(change));
                // Current 50 against earlier 40 gives a change of 10 and a ratio of 0.25. When the
                // earlier sum is zero the ratio is fixed at 1, even if the current sum is zero as
                // well.
                row.push_back(
                    Percent(sums.earlier[j] != 0 ? Quotient(change, sums.earlier[j]) : 1));
            }
        }
        texts.push_back(row);
    }
    // The totals row is appended even when there are no other rows, so a result always has one row
    // more than the groups or periods passed in.
    std::vector<std::string> total{Utf8(u8"总    计")};
    for (int j = 0; j < values; ++j) total.push_back(Number(totals.current[j]));
    // The share of the total is set to 1, or 0 for a zero total, and is not added up from the
    // rows' shares.
    total.push_back(Percent(totals.current[0] != 0 ? 1 : 0));
    if (compares) {
        for (int j = 0; j < values; ++j) total.push_back(Number(totals.earlier[j]));
        total.push_back(Percent(totals.earlier[0] != 0 ? 1 : 0));
        for (int j = 0; j < values; ++j) {
            // Here the difference stays in double, and so does the quotient two lines on; neither
            // passes through Quotient.
            const double change = static_cast<double>(totals.current[j]) - totals.earlier[j];
            total.push_back(Number(change));
            total.push_back(Percent(totals.earlier[j] != 0 ? change / totals.earlier[j] : 1));
        }
    }
    texts.push_back(total);
    return texts;
}

// --- The runs -------------------------------------------------------------------

bool ResultsMenuUp(const platform::Framebuffer& fb) {
    // Both texts have to be in place, so a screen that shows just one of them does not count as
    // the results menu.
    return testing_support::TextIsAt(fb, 32, 150, "浏览结果", 14) &&
           testing_support::TextIsAt(fb, 8, 344, "请输入您的选择", 14);
}

// A run of the system that keeps RLTTABLE (and STACOND) as they stand each
// time the results menu comes up.
class StatisticsRun {
  public:
    // Every script gets the keys 5 and 4 appended, so the tests' own scripts leave them out. The
    // callback keeps `this`, which stays valid because Scenario forbids copying and so this class
    // can be neither copied nor moved.
    explicit StatisticsRun(ScriptBytes script) {
        s.SetScript(script.Text("54"));
        s.onFrame = [this](std::size_t i) {
            if (!ResultsMenuUp(s.ScreenAt(i))) return;
            // Several keys in a row read on the menu count as one visit. Menu frames 40, 41 and 42
            // give one dump, taken at 40, and a menu frame at 50 gives a second. Each frame is
            // still recorded, because the comparison needs the latest one.
            if (!resultFrames.empty() && resultFrames.back() + 1 == static_cast<int>(i)) {
                resultFrames.push_back(static_cast<int>(i));
                return;
            }
            resultFrames.push_back(static_cast<int>(i));
            // The dump has to be taken here, while the run is waiting on the menu's key: the table
            // is gone from the directory once the run has ended.
            results.push_back(Dump(s.tm.directory(), "RLTTABLE"));
        };
    }
    int Run() { return s.Run(); }
    // Reads the table as it stands at the moment of the call: before Run() that is the installed
    // state, afterwards whatever the run left behind.
    Csv Table(const char* name) { return Dump(s.tm.directory(), name); }

    Scenario s;
    std::vector<Csv> results;  // RLTTABLE at each results menu
    std::vector<int> resultFrames;
};

std::vector<std::string> FieldNames(const Csv& csv) { return csv.header; }

// Months or quarters of a year.
std::vector<Range> YearPeriods(int year, int n) {
    std::vector<Range> ranges;
    // n has to divide 12. For n = 4 the step is 3 and the periods start in months 1, 4, 7 and 10.
    // Each period ends on the day the next one starts, so no date is missed or counted twice.
    const int step = 12 / n;
    for (int m = 1; m <= 12; m += step) {
        char from[32], to[32];
        std::snprintf(from, sizeof from, "%04d-%02d-01", year, m);
        const int next = m + step;
        // The last period ends in the following year: for 1995 by quarter, m = 10 gives next = 13,
        // which becomes 1996-01-01.
        std::snprintf(to, sizeof to, "%04d-%02d-01", next > 12 ? year + 1 : year,
                      next > 12 ? next - 12 : next);
        ranges.push_back({from, to});
    }
    return ranges;
}

// Every code of a code table (its first column), in table order.
std::vector<std::string> Codes(const Csv& table) {
    std::vector<std::string> codes;
    for (const auto& row : table.rows) codes.push_back(row[0]);
    return codes;
}

// Turns keys into rows in key order, in two modes. Without positiveOnly each key gives a row,
// repeated keys too, with zeros where no record has that key. With it, a key counts at its first
// occurrence and only if its sum is positive. Keys A, B, A with sums 5 and 0 give A, B, A in the
// first mode and a single A in the second.
std::vector<std::pair<std::string, Sums>> RowsOf(const std::vector<std::string>& keys,
                                                 const std::map<std::string, Sums>& groups,
                                                 bool positiveOnly) {
    std::vector<std::pair<std::string, Sums>> rows;
    std::set<std::string> seen;
    for (const std::string& key : keys) {
        if (positiveOnly && !seen.insert(key).second) continue;
        const auto found = groups.find(key);
        const Sums sums = found != groups.end() ? found->second : Sums{};
        // The current sum of the first value alone decides, so a key that has records only in the
        // earlier range gets no row.
        if (positiveOnly && !(sums.current[0] > 0)) continue;
        rows.push_back({key, sums});
    }
    return rows;
}

// The fresh statistics of the demonstration's kind: AREA with QTY and its
// AMOUNT, RPTDATE, by quarter from 1995.04.01 against 1995.01.01.
ScriptBytes AreaByQuarterCompared() {
    // Stops after the last answer, so that a caller can append what follows: two Esc keys, or a
    // name to store the statistics under. Fields are picked by counting Down keys, so the script
    // depends on the order of the entries on screen.
    ScriptBytes script;
    script.Text("32")
        .Key(kKeyDown, 6)
        .Key(kKeyEnter)
        .Key(kKeyDown)
        .Key(kKeyEnter)
        .Key(kKeyEnter)
        .Key(kKeyEnter)
        .Key(kKeyDown, 4)
        .Key(kKeyEnter)
        .Text("199504")
        .Key(kKeyEnter)
        .Text("y")
        .Text("199501")
        .Key(kKeyEnter)
        .Text("n");
    return script;
}

TEST(StatisticsScenario, ACodeFieldGivesEveryCodeARowWithTwoValuesAgainstAnEarlierQuarter) {
    StatisticsRun run(AreaByQuarterCompared().Key(kKeyEsc).Key(kKeyEsc));
    // The source tables are dumped before the run, so the expected rows come from the data as
    // installed.
    const Csv market = run.Table("DATA/MARKET");
    const Csv zones = run.Table("CODE/NATIZONE");
    ASSERT_EQ(run.Run(), 0);
    // This has to be an ASSERT: the next line takes element 0, which does not exist if the results
    // menu never came up.
    ASSERT_EQ(run.results.size(), 1u);
    const Csv& result = run.results[0];
    EXPECT_EQ(FieldNames(result),
              (std::vector<std::string>{"AREA:A8", "QTY0:A10", "AMOUNT0:A10", "Radio0:A6",
                                        "QTY1:A10", "AMOUNT1:A10", "Radio1:A6", "ChgNum0:A10",
                                        "ChgRadio0:A6", "ChgNum1:A10", "ChgRadio1:A6"}));
    Statistic s{"AREA",
                {"QTY", "AMOUNT"},
                "RPTDATE",
                {{"1995-04-01", "1995-07-01"}},
                {{"1995-01-01", "1995-04-01"}}};
    // Passing false keeps the codes without records, as a code field lists its complete code
    // table.
    const auto rows = RowsOf(Codes(zones), GroupSums(market, s), false);
    ASSERT_EQ(rows.size(), zones.rows.size());
    EXPECT_EQ(result.rows, ResultTexts(rows, 2, true));
    // Some code has no record in the quarter and still has its row.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const auto& row) { return row.second.current[0] == 0; }));
    EXPECT_FALSE(scenario::HasTableFile(run.s.tm.directory(), "RLTTABLE"));
    EXPECT_FALSE(scenario::HasTableFile(run.s.tm.directory(), "TMPTABLE"));
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which is why the caller checks that the first reading is not empty.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The scratch tables of a statistics run (TMPTABLE, RLTTABLE) are written
// without the durability log: a process killed during the run leaves the
// market table as it was, and the next run replaces whatever is left of
// them, even files cut short.
TEST(StatisticsScenario, AKilledRunLeavesMarketAsItWasAndTheNextRunReplacesItsScratchTables) {
    StatisticsRun run(AreaByQuarterCompared().Key(kKeyEsc).Key(kKeyEsc));
    const std::filesystem::path directory = run.s.tm.directory();
    const std::filesystem::path market = directory / "DATA" / "MARKET.DB";
    const std::string before = FileBytes(market);
    ASSERT_FALSE(before.empty());
    const Csv marketRows = run.Table("DATA/MARKET");
    const Csv zones = run.Table("CODE/NATIZONE");

    // The pipe lets the child report that it stands at the results menu, so the kill comes at a
    // known point and not after a guessed delay.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child works on its own copy of `run`, so its callback and frames never reach the parent,
    // whose `run` is still unused when it runs further down. What the two share is the working
    // directory on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // At the results menu: RLTTABLE written, TMPTABLE made and used.
        run.s.onFrame = [&](std::size_t i) {
            if (!ResultsMenuUp(run.s.ScreenAt(i))) return;
            const char byte = 1;
            // _exit leaves without running destructors or flushing stdio buffers copied from the
            // parent.
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            // Holds the child at the menu, with its tables as they are, until SIGKILL arrives.
            for (;;) pause();
        };
        // Run() returns in the child only if the menu never appeared. The exit then closes the
        // pipe without a byte, and the parent sees `reached` as false.
        run.s.Run();
        _exit(1);
    }
    // The parent must give up its own write end before reading. Otherwise a child that ended
    // without writing would leave the read waiting forever.
    close(ready[1]);
    char byte = 0;
    const bool reached = read(ready[0], &byte, 1) == 1;
    // Sent even if the menu was not reached. A child that has already ended is not reaped until
    // waitpid, so the process id still belongs to it.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting here makes sure the child is gone before its files are examined, and it comes before
    // the ASSERTs, which would leave the test early.
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(reached) << "the killed run never reached its results";
    // Tells death by the signal from an exit of the child's own.
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(FileBytes(market), before);
    for (const auto& entry : std::filesystem::directory_iterator(directory / "DATA"))
        EXPECT_NE(entry.path().extension(), ".WAL") << entry.path();
    // The leftover has to exist for the next step to mean anything, and resize_file throws on a
    // missing file.
    ASSERT_TRUE(scenario::HasTableFile(directory, "RLTTABLE"));
    // What a kill while writing them could leave: files cut short.
    std::filesystem::resize_file(directory / "RLTTABLE.DB", 100);
    {
        std::ofstream torn(directory / "TMPTABLE.DB", std::ios::binary | std::ios::trunc);
        torn << before.substr(0, 3000);
    }

    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.results.size(), 1u);
    Statistic s{"AREA",
                {"QTY", "AMOUNT"},
                "RPTDATE",
                {{"1995-04-01", "1995-07-01"}},
                {{"1995-01-01", "1995-04-01"}}};
    EXPECT_EQ(run.results[0].rows, ResultTexts(RowsOf(Codes(zones), GroupSums(marketRows, s), false), 2, true));
    EXPECT_EQ(FileBytes(market), before);
    EXPECT_FALSE(scenario::HasTableFile(directory, "RLTTABLE"));
    EXPECT_FALSE(scenario::HasTableFile(directory, "TMPTABLE"));
}

TEST(StatisticsScenario, ATextFieldGivesRowsInTheOrderOfFirstOccurrenceWithPositiveSumsOnly) {
    ScriptBytes script;
    script.Text("32")
        .Key(kKeyDown, 8)
        .Key(kKeyEnter)  // 城市
        .Key(kKeyEnter)  // 报价
        .Key(kKeyEnter)
        .Key(kKeyDown, 3)
        .Key(kKeyEnter)  // by month
        .Text("199503")
        .Key(kKeyEnter)
        .Text("n")
        .Text("n")
        .Key(kKeyEsc)
        .Key(kKeyEsc);
    StatisticsRun run(script);
    const Csv market = run.Table("DATA/MARKET");
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(FieldNames(run.results[0]),
              (std::vector<std::string>{"CITY:A8", "PRICE0:A10", "Radio0:A6"}));
    Statistic s{"CITY", {"PRICE"}, "RPTDATE", {{"1995-03-01", "1995-04-01"}}, {}};
    std::vector<std::string> cities;
    // One entry per market record, repeats included. RowsOf keeps the first of each, which yields
    // the order of first occurrence.
    for (const auto& row : market.rows) cities.push_back(row[market.Column("CITY")]);
    const auto rows = RowsOf(cities, GroupSums(market, s), true);
    EXPECT_EQ(run.results[0].rows, ResultTexts(rows, 1, false));
    std::set<std::string> distinct(cities.begin(), cities.end());
    EXPECT_LT(rows.size(), distinct.size());  // cities without a record in March are left out
    // Keeps the test from passing on a result that holds nothing but the totals row.
    EXPECT_GT(rows.size(), 1u);
}

TEST(StatisticsScenario, LinkedFieldsGroupThroughTheGoodsTable) {
    // GOODS picks GDNAME: rows in the goods table's order, values with a
    // positive sum only; ORIGIN derives GDORIGIN, a code of NATIXZQH: every
    // province a row.
    ScriptBytes goods;
    goods.Text("32")
        .Key(kKeyDown)
        .Key(kKeyEnter)  // 商品名称
        .Key(kKeyDown, 2)
        .Key(kKeyEnter)  // 金额
        .Key(kKeyEnter)
        .Key(kKeyDown, 5)
        .Key(kKeyEnter)  // by half year
        .Text("199507")
        .Key(kKeyEnter)
        .Text("y")
        .Text("199501")
        .Key(kKeyEnter)
        .Text("n")
        .Key(kKeyEsc)
        .Key(kKeyEsc)
        .Text("32")
        .Key(kKeyDown, 5)
        .Key(kKeyEnter)  // 产地
        .Key(kKeyDown, 2)
        .Key(kKeyEnter)
        .Key(kKeyEnter)
        .Key(kKeyEnd)
        .Key(kKeyEnter)  // by year
        .Text("1996")
        .Key(kKeyEnter)
        .Text("n")
        .Text("n")
        .Key(kKeyEsc)
        .Key(kKeyEsc);
    StatisticsRun run(goods);
    const Csv market = run.Table("DATA/MARKET");
    const Csv goodsTable = run.Table("DATA/GOODS");
    const Csv provinces = run.Table("CODE/NATIXZQH");
    ASSERT_EQ(run.Run(), 0);
    // The script goes through two statistics, and each visit to the results menu adds one dump, in
    // script order.
    ASSERT_EQ(run.results.size(), 2u);

    std::vector<std::string> names;
    // The names are looked up among the values of MARKET's GOODS column, so the goods table sets
    // the order of the rows while the sums come from MARKET.
    for (const auto& row : goodsTable.rows) names.push_back(row[goodsTable.Column("GDNAME")]);
    Statistic byGoods{"GOODS",
                      {"AMOUNT"},
                      "RPTDATE",
                      {{"1995-07-01", "1996-01-01"}},
                      {{"1995-01-01", "1995-07-01"}}};
    const auto goodsRows = RowsOf(names, GroupSums(market, byGoods), true);
    EXPECT_EQ(FieldNames(run.results[0])[0], "GOODS:A16");
    EXPECT_EQ(run.results[0].rows, ResultTexts(goodsRows, 1, true));
    EXPECT_LT(goodsRows.size(), names.size());

    Statistic byOrigin{"ORIGIN", {"AMOUNT"}, "RPTDATE", {{"1996-01-01", "1997-01-01"}}, {}};
    const auto originRows = RowsOf(Codes(provinces), GroupSums(market, byOrigin), false);
    EXPECT_EQ(originRows.size(), provinces.rows.size());
    EXPECT_EQ(FieldNames(run.results[1])[0], "ORIGIN:A8");
    EXPECT_EQ(run.results[1].rows, ResultTexts(originRows, 1, false));
}

TEST(StatisticsScenario, ADateFieldGivesTheMonthsOrQuartersOfAYear) {
    ScriptBytes script;
    script.Text("32")
        .Key(kKeyEnter)  // 填报日期
        .Key(kKeyDown)
        .Key(kKeyEnter)  // 数量
        .Key(kKeyEnter)  // and 金额
        .Key(kKeyEnter)  // months
        .Key(kKeyDel, 4)
        .Text("1995")
        .Key(kKeyEnter)
        .Text("y")
        .Key(kKeyDel, 4)
        .Text("1994")
        .Key(kKeyEnter)
        .Text("n")
        .Key(kKeyEsc)
        .Key(kKeyEsc)
        .Text("32")
        .Key(kKeyEnter)
        .Key(kKeyDown, 2)
        .Key(kKeyEnter)  // 金额
        .Key(kKeyDown)
        .Key(kKeyEnter)  // quarters
        .Key(kKeyDel, 4)
        .Text("1996")
        .Key(kKeyEnter)
        .Text("n")
        .Text("n")
        .Key(kKeyEsc)
        .Key(kKeyEsc);
    StatisticsRun run(script);
    const Csv market = run.Table("DATA/MARKET");
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.results.size(), 2u);

    // Twelve ranges on each side are paired by month, so January 1995 is compared with January
    // 1994.
    Statistic months{
        "RPTDATE", {"QTY", "AMOUNT"}, "", YearPeriods(1995, 12), YearPeriods(1994, 12)};
    const auto monthRows = PeriodRows(market, months);
    // Eleven columns: the label, two sums and a share for each of the two years (1 + 3 + 3), then
    // a change and a ratio for both values (4).
    EXPECT_EQ(run.results[0].header.size(), 11u);
    EXPECT_EQ(run.results[0].header[0], "RPTDATE:A10");
    // Twelve months and the totals row.
    EXPECT_EQ(run.results[0].rows.size(), 13u);
    EXPECT_EQ(run.results[0].rows, ResultTexts(monthRows, 2, true));

    Statistic quarters{"RPTDATE", {"AMOUNT"}, "", YearPeriods(1996, 4), {}};
    // Without a comparison and with one value, only the label, the sum and the share remain.
    EXPECT_EQ(run.results[1].header.size(), 3u);
    EXPECT_EQ(run.results[1].rows.size(), 5u);
    EXPECT_EQ(run.results[1].rows, ResultTexts(PeriodRows(market, quarters), 1, false));
}

TEST(StatisticsScenario, ANamedStatisticsIsStoredAndRerunWithOnlyItsDatesAsked) {
    ScriptBytes script = AreaByQuarterCompared();
    script.Text("区域季度")
        .Key(kKeyEnter)
        .Key(kKeyEsc)  // the results
        .Text("31")
        .Key(kKeyEnd)
        .Key(kKeyEnter)
        .Text("199507")
        .Key(kKeyEnter)
        .Text("199504")
        .Key(kKeyEnter)
        .Key(kKeyEsc)
        .Text("31")
        .Key(kKeyEnd)
        .Key(kKeyDel)
        .Text("y");  // deletes both records
    StatisticsRun run(script);
    const Csv market = run.Table("DATA/MARKET");
    const Csv zones = run.Table("CODE/NATIZONE");
    const Csv installedStacond = run.Table("DICT/STACOND");
    const Csv installedSseacond = run.Table("DICT/SSEACOND");
    const std::size_t stored = installedStacond.rows.size();
    // The definitions as they stand when the rerun's results come up.
    Csv stacond, sseacond;
    // The init-capture copies the callback StatisticsRun installed before the assignment replaces
    // it. Without that copy `results` would stay empty. It is called first, so the size tested
    // next already includes the current frame.
    run.s.onFrame = [&, watch = run.s.onFrame](std::size_t i) {
        watch(i);
        // Taken once, at the first frame with two results. The script deletes the records later,
        // while the size is still 2, and without the second test those later frames would replace
        // the dump with the state after the deletion.
        if (run.results.size() == 2 && stacond.rows.empty()) {
            stacond = run.Table("DICT/STACOND");
            sseacond = run.Table("DICT/SSEACOND");
        }
    };
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.results.size(), 2u);

    // An ASSERT, because the checks below call back(), which needs at least one row.
    ASSERT_EQ(stacond.rows.size(), stored + 1);
    EXPECT_EQ(stacond.rows.back(),
              (std::vector<std::string>{"12", Utf8(u8"区域季度"), "LEE", "BJKL", "CDA"}));
    EXPECT_EQ(sseacond.rows.back(),
              (std::vector<std::string>{"12", Utf8(u8"区域季度"), std::string(30, '0'),
                                        std::string(30, '1')}));

    // The rerun: the stored dialogue asks the start and the comparison start.
    const int start = run.s.FindKey(kKeyEnd);
    ASSERT_GT(start, 0);
    // A frame shows the screen its key was pressed on. End is frame `start`, Enter is start + 1,
    // and the first digit of 199507 is start + 2, so that frame shows the prompt for the start
    // date.
    const platform::Framebuffer& dates = run.s.ScreenAt(static_cast<std::size_t>(start) + 2);
    EXPECT_TRUE(testing_support::ShowsText(dates, 184, 290, "请输入被统计数据的起始时间：", 12));
    EXPECT_TRUE(testing_support::ShowsText(dates, 264, 166, "按每季  统计", 12));
    // The six digits take frames start + 2 to start + 7 and Enter start + 8, so start + 9 is the
    // first digit of 199504, typed at the comparison prompt.
    EXPECT_TRUE(testing_support::ShowsText(run.s.ScreenAt(static_cast<std::size_t>(start) + 9), 184,
                                           290, "请输入被分析比较数据的开始时间：", 12));
    Statistic s{"AREA",
                {"QTY", "AMOUNT"},
                "RPTDATE",
                {{"1995-07-01", "1995-10-01"}},
                {{"1995-04-01", "1995-07-01"}}};
    EXPECT_EQ(run.results[1].rows,
              ResultTexts(RowsOf(Codes(zones), GroupSums(market, s), false), 2, true));
    // Del in the chooser took both records away again.
    EXPECT_EQ(run.Table("DICT/STACOND").rows, installedStacond.rows);
    EXPECT_EQ(run.Table("DICT/SSEACOND").rows, installedSseacond.rows);
}

TEST(StatisticsScenario, AStoredStatisticsWithAConditionAsksForItsValue) {
    // 区域销量金额月统计: AREA by month, QTY and AMOUNT, a condition on
    // MKTFLAG (信息类别), whose value is asked for.
    ScriptBytes script;
    script.Text("31")
        .Key(kKeyEnter)
        .Text("199506")
        .Key(kKeyEnter)
        .Text("批发")
        .Key(kKeyEnter)
        .Key(kKeyF5)
        .Key(kKeyEnter)  // fuzzy: Y
        .Key(kKeyEsc);
    StatisticsRun run(script);
    const Csv market = run.Table("DATA/MARKET");
    const Csv zones = run.Table("CODE/NATIZONE");
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.results.size(), 1u);
    Csv selected = market;
    const std::size_t flag = market.Column("MKTFLAG");
    // The fuzzy condition is modelled as the text occurring anywhere in the cell. Filtering this
    // way keeps the remaining records in table order, which the step by step rounding in Add
    // depends on.
    selected.rows.erase(
        std::remove_if(
            selected.rows.begin(), selected.rows.end(),
            [&](const auto& row) { return row[flag].find(Utf8(u8"批发")) == std::string::npos; }),
        selected.rows.end());
    // If every record met the condition, the test would pass even with the condition ignored.
    ASSERT_LT(selected.rows.size(), market.rows.size());
    Statistic s{"AREA", {"QTY", "AMOUNT"}, "RPTDATE", {{"1995-06-01", "1995-07-01"}}, {}};
    EXPECT_EQ(run.results[0].header.size(), 4u);
    // The codes come from the full code table, so an area whose records were all filtered out is
    // still expected, with zeros.
    EXPECT_EQ(run.results[0].rows,
              ResultTexts(RowsOf(Codes(zones), GroupSums(selected, s), false), 2, false));
}

}  // namespace

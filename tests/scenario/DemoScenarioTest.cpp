// The installed demonstration script, played to its end: every pull-down is
// shown, and every function the script drives does its work. What it did is
// read from the screens it passed, the printer's bytes and the tables it left,
// and checked against figures computed here from the installed tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScreenReader.h"

namespace {

using scenario::Csv;
using scenario::Utf8;
using testing_support::TextIsAt;

// The first label of each pull-down, at the content origin of its window.
const char* const kFirstEntries[5] = {"1.市场信息录入", "1.市场单项查询", "1.市场条件统计",
                                      "1.市场信息备份", "1.日        历"};

bool PullDownOpen(const platform::Framebuffer& fb, int p) {
    const int x = 112 * p + 8, y = 54;
    return TextIsAt(fb, x, y, kFirstEntries[p], 14) || TextIsAt(fb, x, y, kFirstEntries[p], 0);
}

// The number an error box at its place shows, or 0 when there is none.
int ErrorShown(const platform::Framebuffer& fb) {
    if (!TextIsAt(fb, 184, 350, "错误 ", 12)) return 0;
    return std::atoi(testing_support::TextAt(fb, 224, 350, 3, 12).c_str());
}

// Splits a printed table row at its column rules, without the empty piece
// before the first rule.
std::vector<std::string> Cells(const std::string& row) {
    const std::string rule = "┃";
    std::vector<std::string> cells;
    std::size_t from = row.find(rule);
    while (from != std::string::npos) {
        from += rule.size();
        const std::size_t to = row.find(rule, from);
        if (to == std::string::npos) break;
        cells.push_back(row.substr(from, to - from));
        from = to;
    }
    return cells;
}

double Number(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

// Whether the two sums agree to the precision of the 32-bit sums shown.
::testing::AssertionResult SameSum(double shown, double computed) {
    if (std::fabs(shown - computed) <= 1e-6 * std::max(1.0, std::fabs(computed)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shown << " shown, " << computed << " computed";
}

class Demo : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        run_ = new scenario::Scenario(kGuard);
        status_ = run_->Run();
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }

    // Whether some frame satisfies shows.
    template <typename Shows>
    static bool AnyFrame(Shows shows) {
        return std::any_of(run_->frames.begin(), run_->frames.end(),
                           [&](const scenario::Frame& frame) { return shows(*frame.screen); });
    }

    static constexpr std::size_t kGuard = 3000;
    static scenario::Scenario* run_;
    static int status_;
};

scenario::Scenario* Demo::run_ = nullptr;
int Demo::status_ = -1;

TEST_F(Demo, InstalledScriptRunsToItsEndShowingEveryPullDownAndNoErrorBox) {
    ASSERT_TRUE(std::filesystem::exists(run_->tm.directory() / "MAKETDOC.TUR"));
    ASSERT_EQ(status_, 0);
    ASSERT_FALSE(run_->stopped);
    // The script ends the run itself, long before the guard.
    EXPECT_LT(run_->frames.size(), kGuard / 4);
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(AnyFrame([&](const platform::Framebuffer& fb) { return PullDownOpen(fb, p); }))
            << "pull-down " << p + 1 << " never shown";
    for (std::size_t i = 0; i < run_->frames.size(); ++i)
        EXPECT_EQ(ErrorShown(*run_->frames[i].screen), 0) << "error box on frame " << i + 1;
    for (const scenario::Hold& hold : run_->holds)
        EXPECT_EQ(ErrorShown(*hold.screen), 0) << "error box during the wait at " << hold.at;
    // The calculator and the calendar were started.
    const std::vector<std::string>& programs = run_->tm.programsRun;
    for (const char* program : {"calculat.com", "calendar.com"})
        EXPECT_TRUE(std::any_of(programs.begin(), programs.end(),
                                [&](const std::string& run) {
                                    return run.find(program) != std::string::npos;
                                }))
            << program;
}

TEST_F(Demo, TheNewRecordIsStoredRefusedAsADuplicateFoundAndDeletedAgain) {
    // The second entry under the same number: "这个信息编号已经存在".
    EXPECT_TRUE(AnyFrame([](const platform::Framebuffer& fb) {
        return TextIsAt(fb, 192, 228, "这个", 15) && TextIsAt(fb, 224, 228, "信息编号", 14);
    }));
    // The single-item query read it back from MARKET: its number in the
    // panel's first row.
    EXPECT_TRUE(AnyFrame([](const platform::Framebuffer& fb) {
        return TextIsAt(fb, 152, 72, "信息编号", 0) && TextIsAt(fb, 232, 72, "SC9612101", 14);
    }));
    // ... and it is gone again: MARKET is what was installed.
    const Csv market = scenario::DumpCsv(run_->tm.directory(), "DATA/MARKET");
    EXPECT_EQ(market.rows, scenario::DumpInstalledCsv("DATA/MARKET").rows);
}

TEST_F(Demo, TheFreeQueryFindsWhatAFilterOverTheInstalledMarketFinds) {
    // The conditions the script types: dates 1994.01.01 to 1996.12.31, goods
    // "空调|冰箱&#单门", price ">2000&<6000".
    const Csv market = scenario::DumpInstalledCsv("DATA/MARKET");
    const std::size_t date = market.Column("RPTDATE"), goods = market.Column("GOODS"),
                      price = market.Column("PRICE");
    int expected = 0;
    for (const auto& row : market.rows) {
        const std::string& g = row[goods];
        const bool goodsMatch = (g.find(Utf8(u8"空调")) != std::string::npos ||
                                 g.find(Utf8(u8"冰箱")) != std::string::npos) &&
                                g.find(Utf8(u8"单门")) == std::string::npos;
        const double p = Number(row[price]);
        if (row[date] >= "1994-01-01" && row[date] <= "1996-12-31" && goodsMatch && p > 2000 &&
            p < 6000)
            ++expected;
    }
    ASSERT_GT(expected, 0);
    // The viewer of the named result opens on its first record of all (the
    // title stands behind four blanks).
    const std::string total = "总计: 1／" + std::to_string(expected);
    EXPECT_TRUE(AnyFrame([&](const platform::Framebuffer& fb) {
        return TextIsAt(fb, 152, 58, "    空调", 0) && TextIsAt(fb, 496, 58, total.c_str(), 0);
    })) << "no viewer showing " << testing_support::GbToUtf8(total);
}

TEST_F(Demo, TheStatisticsTotalsAreTheSumsOfTheInstalledMarket) {
    // Quantity and amount of every region of 1995, and of 1994 beside them.
    const Csv market = scenario::DumpInstalledCsv("DATA/MARKET");
    const Csv zones = scenario::DumpInstalledCsv("CODE/NATIZONE");
    std::set<std::string> regions;
    for (const auto& row : zones.rows) regions.insert(row[0]);
    const std::size_t date = market.Column("RPTDATE"), area = market.Column("AREA"),
                      qty = market.Column("QTY"), amount = market.Column("AMOUNT");
    double sums[2][2] = {{0, 0}, {0, 0}};  // [1995, 1994][quantity, amount]
    for (const auto& row : market.rows) {
        if (regions.count(row[area]) == 0) continue;
        const int year = std::atoi(row[date].substr(0, 4).c_str());
        if (year != 1995 && year != 1994) continue;
        sums[year == 1995 ? 0 : 1][0] += Number(row[qty]);
        sums[year == 1995 ? 0 : 1][1] += Number(row[amount]);
    }
    // The printed result's totals row: number, label, then for each range
    // quantity, amount and share.
    const std::string printed(run_->tm.printed.begin(), run_->tm.printed.end());
    const std::size_t at = printed.find("总    计");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = printed.rfind('\n', at) + 1;
    const std::vector<std::string> cells = Cells(printed.substr(start, printed.find('\n', at) - start));
    ASSERT_GE(cells.size(), 7u);
    EXPECT_TRUE(SameSum(Number(cells[2]), sums[0][0]));
    EXPECT_TRUE(SameSum(Number(cells[3]), sums[0][1]));
    EXPECT_TRUE(SameSum(Number(cells[5]), sums[1][0]));
    EXPECT_TRUE(SameSum(Number(cells[6]), sums[1][1]));
}

TEST_F(Demo, ThePrinterGotTheQueryAndTheStatisticsOnAPageEach) {
    const std::vector<std::uint8_t>& printed = run_->tm.printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 0x0C), 2);
    const std::string text(printed.begin(), printed.end());
    std::size_t footers = 0;
    for (std::size_t at = text.find("第   1   页"); at != std::string::npos;
         at = text.find("第   1   页", at + 1))
        ++footers;
    EXPECT_EQ(footers, 2u);
}

TEST_F(Demo, TheBackupHoldsEveryRecordAndEveryTableEndsAsInstalled) {
    const std::filesystem::path& directory = run_->tm.directory();
    EXPECT_EQ(scenario::DumpCsv(directory, "A/BK").rows,
              scenario::DumpInstalledCsv("DATA/MARKET").rows);
    // Every installed table, the stored definitions among them, as it was.
    for (const char* folder : {"", "DICT", "CODE", "DATA"}) {
        for (const auto& entry : std::filesystem::directory_iterator(
                 scenario::BuiltRunDirectory() / folder)) {
            if (entry.path().extension() != ".DB") continue;
            const std::string table = (std::string(folder).empty() ? "" : std::string(folder) + "/") +
                                      entry.path().stem().string();
            const Csv installed = scenario::DumpInstalledCsv(table);
            EXPECT_FALSE(installed.header.empty()) << table;
            EXPECT_EQ(scenario::DumpCsv(directory, table).rows, installed.rows) << table;
        }
    }
    // No scratch table and no report file is left behind.
    for (const char* scratch : {"TMPTABLE", "RLTTABLE", "DELTABLE"})
        EXPECT_FALSE(scenario::HasTableFile(directory, scratch)) << scratch;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_NE(entry.path().filename().string().rfind("REPORT_", 0), 0u) << entry.path();
}

}  // namespace

// The dialogue of a statistics on the installed market table and on small
// tables of the tests' own: the window and its step marker, the answers,
// the period and date questions, the comparison, and the errors.
#include <gtest/gtest.h>

#include "ScreenReader.h"
#include "StatisticsTestSupport.h"
#include "market/MarketModule.h"
#include "store/Registry.h"
#include "ui/MainScreen.h"

namespace stats_test {
namespace {

using testing_support::BackgroundAt;
using testing_support::ForegroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;

constexpr const char* kMarker = "\xA6\xB9";

// The installed market table: AREA (销售区域, the 7th entry of the group
// list), QTY (数量, 2nd value) with its AMOUNT, RPTDATE, by quarter from
// 1995.04.01 against the quarter from 1995.01.01.
Keys AreaByQuarterCompared() {
    return Keys()
        .Key(kKeyDown, 6)
        .Key(kKeyEnter)
        .Key(kKeyDown)
        .Key(kKeyEnter)
        .Key(kKeyEnter)  // 是否统计相关的金额: Enter counts it
        .Key(kKeyEnter)  // the first date field
        .Key(kKeyDown, 4)
        .Key(kKeyEnter)
        .Text("19950401")
        .Key(kKeyEnter)
        .Text("y")
        .Text("19950101")
        .Key(kKeyEnter);
}

// Nothing stands in the 16 x 16 pixels at (x, y) but the colour.
bool Blank(const platform::Framebuffer& fb, int x, int y, int colour) {
    for (int dx : {0, 8}) {
        if (BackgroundAt(fb, x + dx, y) != colour || ForegroundAt(fb, x + dx, y) != -1)
            return false;
    }
    return true;
}

TEST_F(InstalledStatisticsTest, TheDialogueWindowShowsEachStepAndItsAnswers) {
    auto statistics = OpenStatistics();
    ScreenLog log(tm);
    Play(AreaByQuarterCompared());
    ASSERT_EQ(statistics->StatisticsDialogue(), 0);
    ASSERT_EQ(log.screens.size(), 35u);

    // The group list: the window at (144, 104) in 9, its texts and the
    // marker under the first "什么内容".
    const platform::Framebuffer& first = log.At(0);
    EXPECT_TRUE(ShowsText(first, 168, 112, "━━━━━ 统计器对话窗口 ━━━━━", 15));
    EXPECT_EQ(BackgroundAt(first, 168, 112), 9);
    EXPECT_EQ(BackgroundAt(first, 150, 110), 9);
    EXPECT_TRUE(ShowsText(first, 168, 130, "按 什么内容 统计 什么内容", 14));
    EXPECT_TRUE(ShowsText(first, 168, 166, "统计时间为  什么时间范围", 14));
    EXPECT_TRUE(ShowsText(first, 168, 202, "■请按步骤与计算机统计器对话", 15));
    EXPECT_TRUE(ShowsText(first, 216, 148, kMarker, 15));
    EXPECT_EQ(BackgroundAt(first, 216, 148), 9);
    EXPECT_TRUE(ShowsText(first, 424, 314, "请输入按什么内容进行统计", 12));

    // The value list: the group title over the first placeholder, the
    // marker moved on, the first one wiped.
    const platform::Framebuffer& values = log.At(7);
    EXPECT_TRUE(ShowsText(values, 192, 130, "销售区域", 12));
    EXPECT_TRUE(ShowsText(values, 256, 130, " 统计 什么内容", 14));
    EXPECT_TRUE(Blank(values, 216, 148, 9));
    EXPECT_TRUE(ShowsText(values, 328, 148, kMarker, 15));
    EXPECT_TRUE(ShowsText(values, 424, 314, "请输入您要进行统计的内容", 12));

    // The period list: both value titles, the marker under the time range.
    const platform::Framebuffer& period = log.At(11);
    EXPECT_TRUE(ShowsText(period, 304, 130, "数量 和 金额", 12));
    EXPECT_TRUE(Blank(period, 328, 148, 9));
    EXPECT_TRUE(ShowsText(period, 304, 184, kMarker, 15));
    EXPECT_TRUE(ShowsText(period, 424, 260, "请输入统计的时间范围", 12));

    // The start date: the period written as a 16-cell field, row 72 wiped.
    const platform::Framebuffer& start = log.At(16);
    EXPECT_TRUE(ShowsText(start, 264, 166, "按每季  统计    ", 12));
    EXPECT_TRUE(Blank(start, 304, 184, 9));
    EXPECT_TRUE(ShowsText(start, 184, 290, "请输入被统计数据的起始时间：", 12));

    EXPECT_EQ(statistics->groupField, 11);
    EXPECT_EQ(statistics->valueFields[0], 9);
    EXPECT_EQ(statistics->valueFields[1], 10);
    EXPECT_EQ(statistics->extraValues, 1);
    EXPECT_EQ(statistics->dateFieldCount, 3);
    EXPECT_EQ(statistics->dateFields[0], 2);
    EXPECT_EQ(statistics->dateFields[1], 20);
    EXPECT_EQ(statistics->dateFields[2], 21);
    EXPECT_EQ(statistics->dateField, 2);
    EXPECT_EQ(statistics->periodKind, kQuarter);
    EXPECT_EQ(statistics->compareKind, kQuarter);
    EXPECT_STREQ(statistics->periodName, "按每季  统计");
    EXPECT_EQ(statistics->current[0].start, Day("1995.04.01"));
    EXPECT_EQ(statistics->current[0].end, Day("1995.07.01"));
    EXPECT_EQ(statistics->earlier[0].start, Day("1995.01.01"));
    EXPECT_EQ(statistics->earlier[0].end, Day("1995.04.01"));
    EXPECT_EQ(statistics->resultFieldCount, 11);
    EXPECT_EQ(statistics->periodsPerYear, 0);
}

TEST_F(InstalledStatisticsTest, TheComparisonQuestionNamesThePeriodAndNoKeepsOneRange) {
    auto statistics = OpenStatistics();
    ScreenLog log(tm);
    Play(Keys()
             .Key(kKeyDown, 8)
             .Key(kKeyEnter)  // 城市
             .Key(kKeyEnter)  // 报价
             .Key(kKeyEnter)  // 填报日期
             .Key(kKeyDown)
             .Key(kKeyEnter)  // 按每周
             .Text("19950306")
             .Key(kKeyEnter)
             .Text("n"));
    ASSERT_EQ(statistics->StatisticsDialogue(), 0);
    EXPECT_TRUE(ShowsText(log.At(22), 184, 274, "是否需要和某周  统计相比较", 12));
    EXPECT_EQ(statistics->extraValues, 0);
    EXPECT_EQ(statistics->valueFields[1], -1);
    EXPECT_EQ(statistics->compareKind, kNoPeriod);
    EXPECT_EQ(statistics->periodKind, kWeek);
    EXPECT_EQ(statistics->current[0].end, Day("1995.03.13"));
    EXPECT_EQ(statistics->resultFieldCount, 3);
}

TEST_F(InstalledStatisticsTest, TheRoleYQuestionCountsTheNextFieldUnlessAnsweredNo) {
    struct Case {
        KeyCode answer;
        int extra;
    };
    for (const Case& c : {Case{'y', 1}, Case{kKeyEnter, 1}, Case{kKeyEsc, 1}, Case{'n', 0}}) {
        auto statistics = OpenStatistics();
        ScreenLog log(tm);
        Play(Keys().Key(kKeyDown).Key(kKeyEnter).Key(c.answer));
        ASSERT_EQ(statistics->AskValueFields(), 0);
        EXPECT_TRUE(ShowsText(log.At(2), 184, 274, "是否统计相关的金额", 12)) << c.answer;
        EXPECT_EQ(statistics->extraValues, c.extra) << c.answer;
        EXPECT_EQ(statistics->valueFields[1], c.extra ? 10 : -1) << c.answer;
    }
}

TEST_F(InstalledStatisticsTest, ADateFieldIsAskedForAndEscTakesTheFirst) {
    struct Case {
        Keys keys;
        int field;
    };
    const Case cases[] = {
        {Keys().Key(kKeyEsc).Key(kKeyEnter), 2},
        {Keys().Key(kKeyDown).Key(kKeyEnter).Key(kKeyEnter), 20},
        {Keys().Key(kKeyDown, 2).Key(kKeyEnter).Key(kKeyEnter), 21},
    };
    for (const Case& c : cases) {
        auto statistics = OpenStatistics();
        statistics->CollectDateFields();
        ScreenLog log(tm);
        Play(c.keys);
        ASSERT_EQ(statistics->AskPeriod(), 0);
        EXPECT_TRUE(ShowsText(log.At(0), 392, 252, "请输入按哪一个时间进行统计", 12));
        EXPECT_TRUE(ShowsText(log.At(0), 504, 166, "填报日期", 14));
        EXPECT_EQ(statistics->dateField, c.field);
        EXPECT_EQ(statistics->periodKind, kDay);
        EXPECT_STREQ(statistics->periodName, "按每天  统计");
    }
}

TEST_F(InstalledStatisticsTest, AnEarlierStartIsAskedForAgainUntilItIsNotLater) {
    auto statistics = OpenStatistics();
    statistics->periodKind = kMonth;
    std::snprintf(statistics->periodName, sizeof statistics->periodName, "%s", kPeriodNames[3]);
    ScreenLog log(tm);
    Play(Keys()
             .Text("19950301")
             .Key(kKeyEnter)
             .Text("y")
             .Text("19950302")
             .Key(kKeyEnter)
             .Key(kKeyEnter)  // the error box
             .Text("19950301")
             .Key(kKeyEnter));
    ASSERT_EQ(statistics->AskStartAndComparison(0), 0);
    EXPECT_EQ(log.errors, std::vector<int>{148});
    EXPECT_EQ(statistics->compareKind, kMonth);
    EXPECT_EQ(statistics->earlier[0].start, Day("1995.03.01"));  // the same day is accepted
    EXPECT_EQ(statistics->earlier[0].end, Day("1995.04.01"));
    // Each question shows the date confirmed last.
    EXPECT_TRUE(ShowsText(log.At(10), 224, 270, "1995.03.01", 14));
    EXPECT_TRUE(ShowsText(log.At(20), 224, 270, "1995.03.02", 14));
    EXPECT_TRUE(ShowsText(log.At(9), 184, 274, "是否需要和某月  统计相比较", 12));
}

TEST_F(InstalledStatisticsTest, TheDateAndTheYearShownAreTheLastConfirmed) {
    {
        auto statistics = OpenStatistics();
        ScreenLog log(tm);
        Play(Keys().Key(kKeyEnter).Key(kKeyEnter));
        DateRange range{};
        ASSERT_EQ(statistics->AskDate(range, 0), 0);
        EXPECT_TRUE(ShowsText(log.At(0), 224, 270, "1990.01.01", 14));
        ASSERT_EQ(statistics->AskYear(range), 0);
        EXPECT_TRUE(ShowsText(log.At(1), 224, 270, "1900", 14));
        EXPECT_EQ(range.start, Day("1900.01.01"));
    }
    auto statistics = OpenStatistics();  // a later statistics of the same run
    ScreenLog log(tm);
    // The field holds four characters: the shown year goes with Del first.
    Play(Keys()
             .Key(kKeyDel, 4)
             .Text("1994")
             .Key(kKeyEnter)
             .Key(kKeyEnter)
             .Key(kKeyDel, 4)
             .Text("1996")
             .Key(kKeyEsc));
    DateRange range{};
    ASSERT_EQ(statistics->AskYear(range), 0);
    EXPECT_TRUE(ShowsText(log.At(0), 224, 270, "1900", 14));
    EXPECT_EQ(range.start, Day("1994.01.01"));
    ASSERT_EQ(statistics->AskYear(range), 0);
    EXPECT_TRUE(ShowsText(log.At(9), 224, 270, "1994", 14));
    EXPECT_EQ(statistics->AskYear(range), 1);  // Esc: the year is not kept
    EXPECT_TRUE(ShowsText(log.At(10), 224, 270, "1994", 14));
    EXPECT_STREQ(SharedStatistics().year, "1994");
    EXPECT_STREQ(SharedStatistics().date, "1990.01.01");
}

TEST_F(InstalledStatisticsTest, AnImpossibleDateShowsTheEngineErrorAndEndsTheStep) {
    auto statistics = OpenStatistics();
    ScreenLog log(tm);
    // The field keeps year 0000, which the engine does not hold; 1900 had
    // no February 29th, so the field makes it the 28th.
    Play(Keys().Text("00000101").Key(kKeyEnter).Key(kKeyEnter).Text("19000229").Key(kKeyEnter));
    DateRange range{};
    EXPECT_EQ(statistics->AskDate(range, 1), 1);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_LE(log.errors[0], 136);
    EXPECT_TRUE(ShowsText(log.At(0), 184, 290, "请输入被分析比较数据的开始时间：", 12));
    EXPECT_EQ(statistics->AskDate(range, 1), 0);
    EXPECT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(range.start, Day("1900.02.28"));
}

TEST_F(InstalledStatisticsTest, AYearOfMonthsOrQuartersAgainstAnEarlierYear) {
    struct Case {
        int downs;
        int perYear;
        PeriodKind kind;
        const char* name;
        const char* secondLabel;
    };
    for (const Case& c : {Case{0, 12, kMonth, "按每年度月份统计", "第2月份"},
                          Case{1, 4, kQuarter, "按每年度季度统计", "第2季度"}}) {
        auto statistics = OpenStatistics();
        statistics->periodKind = kNoPeriod;
        ScreenLog log(tm);
        Play(Keys()
                 .Key(kKeyDown, c.downs)
                 .Key(kKeyEnter)
                 .Key(kKeyDel, 4)
                 .Text("1995")
                 .Key(kKeyEnter)
                 .Text("y")
                 .Key(kKeyDel, 4)
                 .Text("1994")
                 .Key(kKeyEnter));
        ASSERT_EQ(statistics->AskYearPeriod(), 0);
        EXPECT_TRUE(ShowsText(log.At(0), 392, 278, "请输入统计的时间范围", 12));
        ASSERT_EQ(statistics->AskYearAndComparison(0), 0);
        EXPECT_EQ(statistics->periodsPerYear, c.perYear);
        EXPECT_EQ(statistics->periodKind, c.kind);
        EXPECT_EQ(statistics->compareKind, c.kind);
        EXPECT_STREQ(statistics->periodName, c.name);
        EXPECT_STREQ(statistics->labels[1], c.secondLabel);
        EXPECT_EQ(statistics->current[0].start, Day("1995.01.01"));
        EXPECT_EQ(statistics->current[c.perYear - 1].end, Day("1996.01.01"));
        EXPECT_EQ(statistics->earlier[1].start, Day(c.perYear == 12 ? "1994.02.01" : "1994.04.01"));
        EXPECT_EQ(statistics->earlier[c.perYear - 1].end, Day("1995.01.01"));
        EXPECT_TRUE(ShowsText(log.At(c.downs + 10), 184, 274, "是否需要和某年相比较", 12));
    }
}

TEST_F(InstalledStatisticsTest, EscAtAnyStepLeavesTheDialogueAndGivesTheScreenBack) {
    DrawMainScreen();
    const Keys full = AreaByQuarterCompared();
    // Esc as the key of each question in turn: the group list, the value
    // list, the period list, the start date, the comparison date (the Y/N
    // questions take Esc as an answer, the date field list as the first).
    for (std::size_t stop : {0u, 7u, 11u, 16u, 26u}) {
        platform::Framebuffer before;
        std::memcpy(before.data(), tm.screen().data(), platform::kScreenPixels);
        auto statistics = OpenStatistics();
        Keys keys;
        for (std::size_t k = 0; k < stop; ++k) keys.Key(full.keys()[k]);
        Play(keys.Key(kKeyEsc));
        EXPECT_EQ(statistics->StatisticsDialogue(), 1) << "Esc at key " << stop;
        EXPECT_EQ(std::memcmp(before.data(), tm.screen().data(), platform::kScreenPixels), 0)
            << "Esc at key " << stop;
    }
}

TEST_F(InstalledStatisticsTest, AStatisticsThatCannotBeAllocatedShows140) {
    MarketModule module{12};
    ScreenLog log(tm);
    Play(Keys().Key(kKeyEnter).Key(kKeyEnter).Key(kKeyEnter));  // the box; a stored name; the box
    marketAllocationFails = true;
    FreeStatisticsAction(module);
    StoredStatisticsAction(module);
    marketAllocationFails = false;
    EXPECT_EQ(log.errors, (std::vector<int>{140, 140}));
    EXPECT_EQ(log.screens.size(), 3u);
}

// --- Small tables -------------------------------------------------------------

TEST_F(SmallStatisticsTest, WithoutDateFieldsNoPeriodIsAskedAndEveryRecordCounts) {
    MakeSmall({{"NAME", "A8", "", "名称"}, {"PRICE", "$", "", "单价"}});
    auto statistics = OpenStatistics();
    ScreenLog log(tm);
    Play(Keys().Key(kKeyEnter).Key(kKeyEnter));
    ASSERT_EQ(statistics->StatisticsDialogue(), 0);
    EXPECT_EQ(log.screens.size(), 2u);  // no period list, no date, no comparison
    EXPECT_EQ(statistics->dateFieldCount, 0);
    EXPECT_EQ(statistics->compareKind, kNoPeriod);
    EXPECT_EQ(statistics->current[0].start, 0);
    EXPECT_EQ(statistics->current[0].end, 1);
    EXPECT_STREQ(statistics->periodName, "");
    EXPECT_EQ(statistics->resultFieldCount, 3);
}

TEST_F(SmallStatisticsTest, OneDateFieldIsTakenWithoutAList) {
    MakeSmall({{"NAME", "A8", "", "名称"}, {"DAY", "D", "", "日期"}, {"PRICE", "$", "", "单价"}});
    auto statistics = OpenStatistics();
    statistics->CollectDateFields();
    ScreenLog log(tm);
    Play(Keys().Key(kKeyDown, 3).Key(kKeyEnter));
    ASSERT_EQ(statistics->AskPeriod(), 0);
    EXPECT_EQ(log.screens.size(), 4u);
    EXPECT_TRUE(ShowsText(log.At(0), 424, 260, "请输入统计的时间范围", 12));
    EXPECT_EQ(statistics->dateField, 2);
    EXPECT_EQ(statistics->periodKind, kMonth);
}

TEST_F(SmallStatisticsTest, MoreThanThreeDateFieldsOfferTheFirstThree) {
    MakeSmall({{"D1", "D", "", "日一"},
               {"D2", "D", "", "日二"},
               {"PRICE", "$", "", "单价"},
               {"D3", "D", "", "日三"},
               {"D4", "D", "", "日四"}});
    auto statistics = OpenStatistics();
    statistics->CollectDateFields();
    EXPECT_EQ(statistics->dateFieldCount, 3);
    EXPECT_EQ(statistics->dateFields[2], 4);
    ScreenLog log(tm);
    Play(Keys().Key(kKeyDown, 5).Key(kKeyEnter).Key(kKeyEnter));
    ASSERT_EQ(statistics->AskPeriod(), 0);
    EXPECT_EQ(statistics->dateField, 4);  // the list stops at its third row
}

// A title that begins an earlier field's title finds that field: a field of
// another type than its list holds.
TEST_F(SmallStatisticsTest, AFieldOfTheWrongTypeIsRefusedAndTheListStays) {
    MakeSmall({{"AREAQTY", "N", "", "地区数量"},
               {"AREA", "A8", "", "地区"},
               {"NOTE", "A8", "", "数量说明"},
               {"QTY", "N", "", "数量"},
               {"DAY", "D", "", "日期"}});
    auto statistics = OpenStatistics();
    ScreenLog log(tm);
    Play(Keys()
             .Key(kKeyEnter)  // 地区 finds 地区数量
             .Key(kKeyEnter)  // the error box
             .Key(kKeyDown)
             .Key(kKeyEnter)  // 数量说明: a text field
             .Key(kKeyDown)
             .Key(kKeyEnter)  // 数量 finds 数量说明
             .Key(kKeyEnter)
             .Key(kKeyUp)
             .Key(kKeyEnter));  // 地区数量
    ASSERT_EQ(statistics->AskGroupField(), 0);
    EXPECT_EQ(statistics->groupField, 3);
    ASSERT_EQ(statistics->AskValueFields(), 0);
    EXPECT_EQ(log.errors, (std::vector<int>{153, 154}));
    EXPECT_EQ(statistics->valueFields[0], 1);
    EXPECT_TRUE(ShowsText(log.At(2), 504, 102, "地区", 14));  // the list still stands
}

TEST_F(SmallStatisticsTest, ARoleYFieldAtTheEndOfTheTableHasNoCompanion) {
    MakeSmall({{"NAME", "A8", "", "名称"}, {"QTY", "N", "Y", "数量"}});
    auto statistics = OpenStatistics();
    ScreenLog log(tm);
    Play(Keys().Key(kKeyEnter));
    ASSERT_EQ(statistics->AskValueFields(), 0);
    EXPECT_EQ(log.screens.size(), 1u);  // no question
    EXPECT_EQ(statistics->extraValues, 0);
}

}  // namespace
}  // namespace stats_test

/*
 * Checks how a start date becomes a range with an exclusive end, and how a year is split into
 * months or quarters. PeriodEnd reads the start and writes the end for one kind of period;
 * YearRanges starts from the first range's start alone and fills the remaining starts, the ends
 * and, if wanted, the labels. Day and Text convert between written dates and the engine's day
 * numbers, so the fixture starts the engine before each test and stops it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestMachine.h"
#include "stats/PeriodDates.h"
#include "store/Engine.h"

namespace {

class PeriodDates : public ::testing::Test {
  protected:
    // An engine that does not start ends the test here, since the date conversions below would
    // make its results meaningless.
    void SetUp() override { ASSERT_EQ(EngineInit(), 0); }
    void TearDown() override { EngineExit(); }
    testing_support::TestMachine tm;
};

// Turns "1995.01.31" into a day number. A date the engine refuses is reported as a failure with
// its text, and the test goes on.
std::int32_t Day(const char* text) {
    int year = 0, month = 0, day = 0;
    std::sscanf(text, "%d.%d.%d", &year, &month, &day);
    std::int32_t date = 0;
    EXPECT_EQ(DateEncode(month, day, year, &date), 0) << text;
    return date;
}

std::string Text(std::int32_t date) {
    int month = 0, day = 0, year = 0;
    // A number that is no date becomes a text no expected date equals, so the comparison fails and
    // prints the number.
    if (DateDecode(date, &month, &day, &year) != 0) return "bad " + std::to_string(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", year, month, day);
    return text;
}

TEST_F(PeriodDates, EndOfEachKindOfPeriod) {
    struct Case {
        PeriodKind kind;
        const char* start;
        const char* end;
    };
    // A half month runs 15 days, but 16 when it starts on the 16th of a month of 31: 1995.01.16 +
    // 16 is 1995.02.01, while 1995.04.16 + 15 is 1995.05.01. The longer kinds keep the day of the
    // month and move on by 1, 3, 6 or 12 months.
    const Case cases[] = {
        {kDay, "1995.12.31", "1996.01.01"},
        {kWeek, "1995.01.02", "1995.01.09"},  // a Monday: to the next Monday, exclusive
        {kHalfMonth, "1995.01.16", "1995.02.01"},
        {kHalfMonth, "1995.04.16", "1995.05.01"},
        {kHalfMonth, "1995.02.16", "1995.03.03"},  // 15 days on from a month of 28
        {kHalfMonth, "1995.01.01", "1995.01.16"},
        {kHalfMonth, "1995.01.15", "1995.01.30"},  // the 15th is no second half
        {kHalfMonth, "1995.12.16", "1996.01.01"},
        {kHalfMonth, "1995.11.16", "1995.12.01"},
        {kMonth, "1995.11.15", "1995.12.15"},
        {kMonth, "1995.12.15", "1996.01.15"},
        {kQuarter, "1995.11.15", "1996.02.15"},
        {kHalfYear, "1995.07.01", "1996.01.01"},
        {kHalfYear, "1995.06.30", "1995.12.30"},
        {kYear, "1995.03.01", "1996.03.01"},
        {kYear, "1996.02.28", "1997.02.28"},
        // A day the target month lacks: the first day of the month after it.
        {kMonth, "1995.01.31", "1995.03.01"},
        {kMonth, "1996.01.30", "1996.03.01"},
        {kMonth, "1996.01.29", "1996.02.29"},  // the leap day exists
        {kMonth, "1995.03.31", "1995.05.01"},
        {kQuarter, "1995.08.31", "1995.12.01"},
        {kQuarter, "1995.11.30", "1996.03.01"},
        {kHalfYear, "1995.12.31", "1996.07.01"},
        {kYear, "1996.02.29", "1997.03.01"},
        {kYear, "2000.02.29", "2001.03.01"},
        // The last month the engine knows: the day after its last day.
        {kMonth, "9999.12.01", "10000.01.01"},
    };
    for (const Case& c : cases) {
        // The end starts at -1, so a kind that leaves it unwritten cannot pass by chance.
        DateRange range{Day(c.start), -1};
        PeriodEnd(c.kind, range);
        if (std::string(c.end) == "10000.01.01") {
            // The end is exclusive, so this range needs a number one past the last date; it is
            // compared as a number and not as a date text.
            EXPECT_EQ(range.end, Day("9999.12.31") + 1) << c.start;
        } else {
            EXPECT_EQ(Text(range.end), c.end) << "kind " << c.kind << " from " << c.start;
        }
        EXPECT_EQ(range.start, Day(c.start));
    }
}

TEST_F(PeriodDates, NoPeriodLeavesTheEnd) {
    DateRange range{Day("1995.05.05"), 12345};
    PeriodEnd(kNoPeriod, range);
    // The caller's own end must survive, so 12345 stands in for a value set beforehand.
    EXPECT_EQ(range.end, 12345);
}

TEST_F(PeriodDates, AWeekHoldsItsMondayToSundayAndNotTheNextMonday) {
    DateRange range{Day("1995.03.06"), 0};  // a Monday
    PeriodEnd(kWeek, range);
    EXPECT_TRUE(range.start <= Day("1995.03.12") && Day("1995.03.12") < range.end);
    EXPECT_FALSE(Day("1995.03.13") < range.end);
}

TEST_F(PeriodDates, TheTwelveMonthsOfAYearWithTheirLabels) {
    // 1996 is a leap year, so February ends a day later there while March must still start on the
    // 1st.
    for (int year : {1995, 1996}) {
        DateRange ranges[12] = {};
        RowLabel labels[12] = {};
        char start[16];
        std::snprintf(start, sizeof start, "%d.01.01", year);
        // Only the first start is given; each following month has to be derived from the one
        // before.
        ranges[0].start = Day(start);
        YearRanges(12, ranges, labels);
        for (int m = 0; m < 12; ++m) {
            char first[16], next[16], label[16];
            std::snprintf(first, sizeof first, "%d.%02d.01", year, m + 1);
            // The end of month m is the first day of the month after it, and December's lies in
            // the following year.
            std::snprintf(next, sizeof next, "%d.%02d.01", m == 11 ? year + 1 : year,
                          m == 11 ? 1 : m + 2);
            std::snprintf(label, sizeof label, "第%d月份", m + 1);
            EXPECT_EQ(Text(ranges[m].start), first) << year << " month " << m + 1;
            EXPECT_EQ(Text(ranges[m].end), next) << year << " month " << m + 1;
            EXPECT_STREQ(labels[m], label);
        }
    }
}

TEST_F(PeriodDates, TheFourQuartersOfAYearWithTheirLabels) {
    DateRange ranges[12] = {};
    RowLabel labels[12] = {};
    ranges[0].start = Day("1995.01.01");
    YearRanges(4, ranges, labels);
    // Five bounds serve four quarters: each end is also the next start, so no day is missed or
    // counted twice.
    const char* bounds[] = {"1995.01.01", "1995.04.01", "1995.07.01", "1995.10.01", "1996.01.01"};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(Text(ranges[q].start), bounds[q]) << "quarter " << q + 1;
        EXPECT_EQ(Text(ranges[q].end), bounds[q + 1]) << "quarter " << q + 1;
        EXPECT_EQ(std::string(labels[q]), "第" + std::to_string(q + 1) + "季度");
    }
    // Nothing is written past the fourth range or label.
    EXPECT_EQ(ranges[4].start, 0);
    EXPECT_EQ(ranges[4].end, 0);
    EXPECT_STREQ(labels[4], "");
}

TEST_F(PeriodDates, WithoutLabelsOnlyTheRangesAreWritten) {
    DateRange ranges[12] = {};
    ranges[0].start = Day("1994.01.01");
    // A null label pointer is allowed and means that only the ranges are wanted.
    YearRanges(4, ranges, nullptr);
    EXPECT_EQ(Text(ranges[1].start), "1994.04.01");
    EXPECT_EQ(Text(ranges[3].end), "1995.01.01");
}

TEST_F(PeriodDates, AYearFromAnotherMonthNeverRunsPastItsRanges) {
    // The dialogue always starts on 1 January. From February the walk
    // closes the fourth quarter on 1 January already; nothing is written
    // past the four ranges and labels.
    DateRange ranges[5] = {};
    RowLabel labels[5] = {};
    ranges[0].start = Day("1995.02.01");
    YearRanges(4, ranges, labels);
    // The starts follow at three months each, 1 February, May, August and November, but the last
    // range stops at the turn of the year and so holds two months instead of three.
    EXPECT_EQ(Text(ranges[0].end), "1995.05.01");
    EXPECT_EQ(Text(ranges[3].start), "1995.11.01");
    EXPECT_EQ(Text(ranges[3].end), "1996.01.01");
    EXPECT_STREQ(labels[3], "第4季度");
    // The fifth entries exist only as a guard: they began as zeros and must still be zeros.
    EXPECT_EQ(ranges[4].start, 0);
    EXPECT_EQ(ranges[4].end, 0);
    EXPECT_STREQ(labels[4], "");
}

}  // namespace

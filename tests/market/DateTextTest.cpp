/*
 * Checks the Chinese date line with its weekday, both for a date passed in and for the machine's
 * current one, each written into a buffer the caller supplies.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestMachine.h"
#include "market/Startup.h"

namespace {

struct DateCase {
    int year, month, day;
    const char* text;
};

TEST(DateText, NamesTheWeekdayOfEveryDayOfAWeek) {
    // Seven consecutive days cover Sunday to Saturday; the others add a leap day in a century year
    // and the last day of a leap year.
    const DateCase cases[] = {
        {1994, 5, 1, "1994年05月01日  星期日"}, {1994, 5, 2, "1994年05月02日  星期一"},
        {1994, 5, 3, "1994年05月03日  星期二"}, {1994, 5, 4, "1994年05月04日  星期三"},
        {1994, 5, 5, "1994年05月05日  星期四"}, {1994, 5, 6, "1994年05月06日  星期五"},
        {1994, 5, 7, "1994年05月07日  星期六"}, {2000, 2, 29, "2000年02月29日  星期二"},
        {1996, 12, 31, "1996年12月31日  星期二"}, {2026, 12, 22, "2026年12月22日  星期二"},
    };
    for (const DateCase& c : cases) {
        char buffer[kDateTextSize];
        DateTextFor(c.year, c.month, c.day, buffer);
        EXPECT_EQ(std::string(buffer), c.text) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DateText, ReadsTheRunsClock) {
    testing_support::TestMachine tm;
    // The test machine's clock starts at 1995-06-15 09:00, a Thursday.
    char buffer[kDateTextSize];
    DateText(buffer);
    EXPECT_EQ(std::string(buffer), "1995年06月15日  星期四");
    // 09:00 plus 15 hours is 00:00 on the 16th, so both date and weekday must advance.
    tm.machine().clock->Sleep(15 * 3600 * 1000);  // past midnight
    DateText(buffer);
    EXPECT_EQ(std::string(buffer), "1995年06月16日  星期五");
}

}  // namespace

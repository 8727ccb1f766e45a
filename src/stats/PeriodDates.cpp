#include "stats/PeriodDates.h"

#include <cstdio>

#include "store/Engine.h"

const char* const kPeriodNames[7] = {
    "按每天  统计", "按每周  统计", "按每半月统计", "按每月  统计",
    "按每季  统计", "按每半年统计", "按每年  统计",
};
const char* const kYearMonthsName = "按每年度月份统计";
const char* const kYearQuartersName = "按每年度季度统计";

namespace {

constexpr int kLastYear = 9999;  // the engine's last year

bool LongMonth(int month) {
    return month == 1 || month == 3 || month == 5 || month == 7 || month == 8 || month == 10 ||
           month == 12;
}

// The day `months` months after (month, day, year), on the same day of the
// month; when the target month has no such day, the first day of the month
// after it. A target beyond the engine's calendar ends with its last day's
// successor, so that no date the engine holds is left outside.
std::int32_t MonthsLater(int month, int day, int year, int months) {
    month += months;
    while (month > 12) {
        month -= 12;
        ++year;
    }
    std::int32_t end = 0;
    if (DateEncode(month, day, year, &end) == 0) return end;
    // The target month lacks the day: the first of the month after it.
    if (++month > 12) {
        month = 1;
        ++year;
    }
    if (year <= kLastYear && DateEncode(month, 1, year, &end) == 0) return end;
    DateEncode(12, 31, kLastYear, &end);
    return end + 1;
}

}  // namespace

void PeriodEnd(PeriodKind kind, DateRange& range) {
    int month = 0, day = 0, year = 0;
    switch (kind) {
        case kDay:
            range.end = range.start + 1;
            return;
        case kWeek:
            range.end = range.start + 7;
            return;
        case kHalfMonth:
            DateDecode(range.start, &month, &day, &year);
            range.end = range.start + (day > 15 && LongMonth(month) ? 16 : 15);
            return;
        case kMonth:
        case kQuarter:
        case kHalfYear:
        case kYear:
            break;
        default:
            return;
    }
    if (DateDecode(range.start, &month, &day, &year) != 0) return;
    const int months = kind == kMonth ? 1 : kind == kQuarter ? 3 : kind == kHalfYear ? 6 : 12;
    range.end = MonthsLater(month, day, year, months);
}

void YearRanges(int n, DateRange* ranges, RowLabel* labels) {
    const char* unit = n == 12 ? "月份" : "季度";
    auto label = [&](int i) {
        if (labels != nullptr) std::snprintf(labels[i], kRowLabelBytes, "第%d%s", i + 1, unit);
    };
    int month = 0, day = 0, year = 0;
    DateDecode(ranges[0].start, &month, &day, &year);
    const std::int32_t yearEnd = MonthsLater(month, day, year, 12);
    int previous = month, i = 0;
    // A range closes on the first day whose month is 12 / n months on from
    // the month the range began in (counted modulo 13, so that from January
    // the walk never closes a range past December). From another month the
    // walk may close all n ranges before the year ends; nothing is written
    // past the n ranges then.
    for (std::int32_t d = ranges[0].start + 1; i < n && d < yearEnd; ++d) {
        int m = 0, dd = 0, y = 0;
        DateDecode(d, &m, &dd, &y);
        if (m != (12 / n + previous) % 13) continue;
        ranges[i].end = d;
        if (i + 1 < n) ranges[i + 1].start = d;
        label(i);
        ++i;
        previous = m;
    }
    if (i < n) {
        ranges[i].end = yearEnd;
        label(i);
    }
}

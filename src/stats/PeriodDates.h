// The time ranges of a statistics: the kinds of period the dialogue offers,
// the range a period covers from its first day, and the months or quarters
// of one year.
//
// Dates are the engine's day numbers (DateEncode); the engine must be
// initialised. A record belongs to a range when start <= its date < end.
#pragma once

#include <cstdint>

#include "stats/Charts.h"

enum PeriodKind : std::int16_t {
    kDay = 0,
    kWeek = 1,
    kHalfMonth = 2,
    kMonth = 3,
    kQuarter = 4,
    kHalfYear = 5,
    kYear = 6,
    kNoPeriod = 7,
};

struct DateRange {
    std::int32_t start;
    std::int32_t end;
};

// The period entries of the dialogue's list, in PeriodKind order, each 12
// bytes ("按每天  统计" ... "按每年  统计").
extern const char* const kPeriodNames[7];
// The two entries of a grouping by a date field: 12 months, 4 quarters.
extern const char* const kYearMonthsName;    // "按每年度月份统计"
extern const char* const kYearQuartersName;  // "按每年度季度统计"

// Sets range.end from range.start: a day, seven days, a half month (15 days,
// or 16 from the 16th of a month of 31 days), or the same day one month,
// three months, six months or a year later. When the target month lacks
// that day (31 January plus a month, 29 February plus a year), the end is
// the first day of the month after the target month, so that the range
// still covers the whole period. NoPeriod leaves the end alone.
void PeriodEnd(PeriodKind kind, DateRange& range);

// Splits the year that starts at ranges[0].start into n (12 or 4) ranges,
// walking the days of that year and closing a range on the first day of
// every 12 / n-th month; the last range ends a year after the start. From
// 1 January these are the calendar months or quarters. With labels, range
// i is labelled "第" i + 1 "月份" (n 12) or "季度" (n 4).
// Preconditions: ranges holds n entries, labels (if not null) n labels.
void YearRanges(int n, DateRange* ranges, RowLabel* labels);

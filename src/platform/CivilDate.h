// Proleptic Gregorian calendar arithmetic on day numbers counted from
// 1970-01-01 (day 0), as the run's clock counts civil time.
#pragma once

#include <cstdint>

namespace platform {

struct CivilDate {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

// The one leap-year rule of the system: years divisible by 100 are leap
// years only when divisible by 400.
constexpr bool IsLeapYear(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28 … 31; 0 for a month outside 1 … 12.
constexpr int DaysInMonth(long year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

constexpr long DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr CivilDate CivilFromDays(long days) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2)), month, day};
}

// 0 Sunday … 6 Saturday; 1970-01-01 was a Thursday.
constexpr int WeekdayOfDays(long days) { return static_cast<int>(((days % 7) + 7 + 4) % 7); }

// The civil date of a run-clock time (ms since 1970-01-01 00:00).
constexpr long DaysOfClock(std::int64_t ms) {
    return static_cast<long>(ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000);
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(!IsLeapYear(1900) && IsLeapYear(2000) && IsLeapYear(1996) && !IsLeapYear(1995));
static_assert(WeekdayOfDays(DaysFromCivil(1994, 5, 3)) == 2);

}  // namespace platform

// The arithmetic of a statistics, apart from the tables it reads: the
// 32-bit sums of one or two value fields per group over the current range
// and the earlier one, gathered in one pass over the records, and the rows
// made from them.
//
// Every sum is a 32-bit float to which each value (a double, as the engine
// reads it) is added in double precision, the result rounded back to 32
// bits, one record after the other in table order. Gathering all groups in
// one pass does exactly that for every group, so the sums are those of a
// separate scan per group.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stats/PeriodDates.h"

// The rows a statistics holds at most.
constexpr int kMaxStatisticsRows = 500;
// "统计的条目数太多，超过了系统容量": a grouping with more rows than that.
constexpr int kTooManyRows = 168;

struct RangeSums {
    float sums[2] = {0, 0};         // value field 1 and 2 over the current range
    float earlierSums[2] = {0, 0};  // the same over the earlier range
};

// sum = the 32-bit rounding of sum + value, added in double precision.
inline void AddToSum(float& sum, double value) {
    sum = static_cast<float>(static_cast<double>(sum) + value);
}

// What decides which sums a record's values go to.
struct SumRanges {
    int valueCount;  // 1 or 2 value fields
    bool compares;   // an earlier range is summed too
};

// Sums per grouping value, the groups in the order in which their values
// first occur. A value counts as a group whatever the record's date, so that
// a value whose records all lie outside the ranges is still one (with zero
// sums).
class KeyedSums {
  public:
    KeyedSums(SumRanges ranges, DateRange current, DateRange earlier);

    // One record: its grouping value, its date and its value fields
    // (values[1] is read only with two value fields). A record in both
    // ranges adds to both.
    void Add(std::string_view key, std::int32_t date, const double* values);

    int GroupCount() const { return static_cast<int>(keys_.size()); }
    const std::string& Key(int group) const { return keys_[static_cast<std::size_t>(group)]; }
    const RangeSums& Sums(int group) const { return sums_[static_cast<std::size_t>(group)]; }
    // The sums of the group of key; null when no record carried it.
    const RangeSums* Find(std::string_view key) const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    SumRanges ranges_;
    DateRange current_, earlier_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;
    std::vector<std::string> keys_;
    std::vector<RangeSums> sums_;
    // The group of the previous record, which the next one often shares.
    int lastGroup_ = -1;
};

// Sums per period of a year: the record's date places it in current[i] and,
// comparing, in earlier[i].
class PeriodSums {
  public:
    // current and earlier hold n ranges each (earlier read only when comparing).
    PeriodSums(SumRanges ranges, int n, const DateRange* current, const DateRange* earlier);
    void Add(std::int32_t date, const double* values);
    const RangeSums& Sums(int period) const { return sums_[static_cast<std::size_t>(period)]; }

  private:
    SumRanges ranges_;
    std::vector<DateRange> current_, earlier_;
    std::vector<RangeSums> sums_;
};

struct StatisticsRow {
    std::string label;
    RangeSums sums;
};

// Called once a row, as the wait window's wheel turns.
using RowTick = std::function<void()>;

// One row for every key, in the order given, also where no record carried
// it (the codes of a code table). 0, or kTooManyRows when there are more
// keys than rows: the first kMaxStatisticsRows rows are made (and ticked)
// before that is reported.
int RowsForEveryKey(const KeyedSums& groups, const std::vector<std::string>& keys,
                    std::vector<StatisticsRow>& rows, const RowTick& tick);

// One row for every key, in the order given, whose current sum of value
// field 1 is positive; the others are left out. Every key is ticked. 0, or
// kTooManyRows when a further key comes while all rows are taken.
// Precondition: the keys are distinct.
int RowsForPositiveKeys(const KeyedSums& groups, const std::vector<std::string>& keys,
                        std::vector<StatisticsRow>& rows, const RowTick& tick);

// The grouping values of the groups in the order of their first occurrence.
// After the rows of keys that come from another table (a code table's
// codes, a linked table's values): the row of the records whose grouping
// value is blank, when keys lack the blank value and those records sum to
// more than 0 in the current range, so that they are not dropped with the
// values no key names. 0, or kTooManyRows when the rows are full.
int AddBlankGroupRow(const KeyedSums& groups, const std::vector<std::string>& keys,
                     std::vector<StatisticsRow>& rows);

std::vector<std::string> KeysInOrder(const KeyedSums& groups);

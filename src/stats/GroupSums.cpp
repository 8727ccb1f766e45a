/*
 * Adds the values of dated records into sums per key or per period, and turns the keyed sums into
 * table rows. Both collectors go through AddRecord, which tests each record's date against a
 * current and, when comparing, an earlier range. The row functions run after the records are
 * added: they look up each key of a list and stop with kTooManyRows at kMaxStatisticsRows, leaving
 * the rows built so far.
 */
#include "stats/GroupSums.h"

#include <algorithm>

namespace {

bool Contains(const DateRange& range, std::int32_t date) {
    // The end is exclusive: with start 10 and end 20, date 10 counts and date 20 does not, so
    // adjoining ranges never share a date.
    return range.start <= date && date < range.end;
}

void AddValues(float* sums, int valueCount, const double* values) {
    AddToSum(sums[0], values[0]);
    if (valueCount > 1) AddToSum(sums[1], values[1]);
}

// The record's values into the current and the earlier sums it belongs to.
void AddRecord(RangeSums& sums, SumRanges ranges, const DateRange& current,
               const DateRange& earlier, std::int32_t date, const double* values) {
    if (Contains(current, date)) AddValues(sums.sums, ranges.valueCount, values);
    // Tested independently of the current range, so a date lying in both ranges is added to both
    // sums.
    if (ranges.compares && Contains(earlier, date))
        AddValues(sums.earlierSums, ranges.valueCount, values);
}

}  // namespace

KeyedSums::KeyedSums(SumRanges ranges, DateRange current, DateRange earlier)
    : ranges_(ranges), current_(current), earlier_(earlier) {}

void KeyedSums::Add(std::string_view key, std::int32_t date, const double* values) {
    int group = lastGroup_;
    // Runs of records with the same key skip the index lookup.
    if (group < 0 || keys_[static_cast<std::size_t>(group)] != key) {
        const auto found = index_.find(key);
        if (found != index_.end()) {
            group = found->second;
        } else {
            // The group number is the position in both keys_ and sums_, so it is taken before
            // either grows, and the two must grow together.
            group = static_cast<int>(keys_.size());
            index_.emplace(std::string(key), group);
            keys_.emplace_back(key);
            sums_.emplace_back();
        }
        lastGroup_ = group;
    }
    AddRecord(sums_[static_cast<std::size_t>(group)], ranges_, current_, earlier_, date, values);
}

const RangeSums* KeyedSums::Find(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &sums_[static_cast<std::size_t>(found->second)];
}

// Without a comparison, earlier is not read; n default ranges keep earlier_[i] a valid element.
PeriodSums::PeriodSums(SumRanges ranges, int n, const DateRange* current, const DateRange* earlier)
    : ranges_(ranges),
      current_(current, current + n),
      earlier_(ranges.compares ? std::vector<DateRange>(earlier, earlier + n)
                               : std::vector<DateRange>(static_cast<std::size_t>(n))),
      sums_(static_cast<std::size_t>(n)) {}

void PeriodSums::Add(std::int32_t date, const double* values) {
    for (std::size_t i = 0; i < sums_.size(); ++i)
        AddRecord(sums_[i], ranges_, current_[i], earlier_[i], date, values);
}

int RowsForEveryKey(const KeyedSums& groups, const std::vector<std::string>& keys,
                    std::vector<StatisticsRow>& rows, const RowTick& tick) {
    rows.clear();
    for (const std::string& key : keys) {
        if (rows.size() == kMaxStatisticsRows) return kTooManyRows;
        const RangeSums* sums = groups.Find(key);
        rows.push_back({key, sums != nullptr ? *sums : RangeSums{}});
        tick();
    }
    return 0;
}

int RowsForPositiveKeys(const KeyedSums& groups, const std::vector<std::string>& keys,
                        std::vector<StatisticsRow>& rows, const RowTick& tick) {
    rows.clear();
    for (const std::string& key : keys) {
        if (rows.size() == kMaxStatisticsRows) return kTooManyRows;
        // Ticks for keys that yield no row too, so progress follows the key list.
        tick();
        const RangeSums* sums = groups.Find(key);
        if (sums != nullptr && sums->sums[0] > 0) rows.push_back({key, *sums});
    }
    return 0;
}

// Appends without clearing, so it must follow the row function that fills rows.
int AddBlankGroupRow(const KeyedSums& groups, const std::vector<std::string>& keys,
                     std::vector<StatisticsRow>& rows) {
    const RangeSums* blank = groups.Find("");
    if (blank == nullptr || !(blank->sums[0] > 0)) return 0;
    if (std::find(keys.begin(), keys.end(), std::string()) != keys.end()) return 0;
    if (rows.size() == kMaxStatisticsRows) return kTooManyRows;
    rows.push_back({std::string(), *blank});
    return 0;
}

std::vector<std::string> KeysInOrder(const KeyedSums& groups) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(groups.GroupCount()));
    for (int g = 0; g < groups.GroupCount(); ++g) keys.push_back(groups.Key(g));
    return keys;
}

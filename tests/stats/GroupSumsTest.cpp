/*
 * Feeds small and generated record sets to KeyedSums and PeriodSums and checks the float sums they
 * keep for a current and an earlier date range. Records go in one at a time through Add: KeyedSums
 * files them by key into groups numbered by first occurrence, PeriodSums by date into the ranges
 * given at construction. RowsForEveryKey and RowsForPositiveKeys then turn the groups into
 * StatisticsRow lists in the order of a key list, so the Adds have to come first. Both answer 0 or
 * kTooManyRows and call a tick function on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/GroupSums.h"

namespace {

// The generated input is kept in this form because it is read three times: for Add, for the
// expected order of the keys and for the rescan of each group.
struct Record {
    std::string key;
    std::int32_t date;
    double values[2];
};

// The number says how many value fields are summed, the flag whether the earlier range is summed
// as well.
constexpr SumRanges kOneValue{1, false}, kTwoValuesCompared{2, true};

TEST(GroupSums, EachValueIsRoundedTo32BitsAsItIsAdded) {
    KeyedSums groups(kOneValue, {0, 10}, {0, 0});
    // From 2^24 = 16777216 on, a float no longer holds every integer: 16777217 lies halfway to
    // 16777218 and rounds to the even neighbour, so each added 1 is lost.
    for (double v : {16777216.0, 1.0, 1.0}) groups.Add("a", 5, &v);
    // A double sum rounded once would be 16777218.
    EXPECT_EQ(groups.Sums(0).sums[0], 16777216.0f);
    KeyedSums small(kOneValue, {0, 10}, {0, 0});
    for (int i = 0; i < 10; ++i) {
        const double v = 0.1;
        small.Add("a", 5, &v);
    }
    float expected = 0;
    // Mirrors one Add: the float sum is widened, 0.1 is added as a double and the result is
    // narrowed again.
    for (int i = 0; i < 10; ++i) expected = static_cast<float>(static_cast<double>(expected) + 0.1);
    EXPECT_EQ(small.Sums(0).sums[0], expected);
    // Shows that ten roundings leave a trace. If the sum came out as 1.0, the case could not tell
    // rounding at each record from one rounding at the end.
    EXPECT_NE(small.Sums(0).sums[0], static_cast<float>(1.0));
}

// The sums of one pass are those of one scan per group, in record order.
TEST(GroupSums, OnePassGivesTheSumsOfAScanPerGroup) {
    std::vector<Record> records;
    // A fixed seed and wrapping unsigned arithmetic give the same 2000 records on each run, so a
    // failure can be repeated.
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const char* keys[] = {"north", "south", "east", "", "west"};
    for (int i = 0; i < 2000; ++i) {
        const unsigned r = next();
        // Dates run from 0 to 39, so with the ranges below a record may fall in one range, in both
        // (10 to 19) or in neither (30 to 39). The second value starts at -10, which brings
        // negative addends in. The empty key has to form a group like the others.
        records.push_back({keys[(r >> 8) % 5],
                           static_cast<std::int32_t>((r >> 4) % 40),
                           {((r >> 12) % 100000) / 7.0, ((r >> 3) % 3000) * 0.013 - 10}});
    }
    const DateRange current{10, 30}, earlier{0, 20};  // overlapping
    KeyedSums groups(kTwoValuesCompared, current, earlier);
    for (const Record& r : records) groups.Add(r.key, r.date, r.values);

    // First occurrence order.
    std::vector<std::string> order;
    // Collects each key where it first occurs; group g must carry the g-th key found here.
    for (const Record& r : records) {
        bool seen = false;
        for (const std::string& k : order) seen = seen || k == r.key;
        if (!seen) order.push_back(r.key);
    }
    ASSERT_EQ(groups.GroupCount(), static_cast<int>(order.size()));
    for (int g = 0; g < groups.GroupCount(); ++g) {
        EXPECT_EQ(groups.Key(g), order[static_cast<std::size_t>(g)]);
        float sums[2] = {0, 0}, earlierSums[2] = {0, 0};
        // The records are walked in their original order because float addition rounds at every
        // step, so another order could end in another sum and the exact comparison would fail.
        for (const Record& r : records) {
            if (r.key != order[static_cast<std::size_t>(g)]) continue;
            for (int j = 0; j < 2; ++j) {
                if (current.start <= r.date && r.date < current.end)
                    sums[j] = static_cast<float>(static_cast<double>(sums[j]) + r.values[j]);
                if (earlier.start <= r.date && r.date < earlier.end)
                    earlierSums[j] =
                        static_cast<float>(static_cast<double>(earlierSums[j]) + r.values[j]);
            }
        }
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(groups.Sums(g).sums[j], sums[j]) << "group " << g << " value " << j;
            EXPECT_EQ(groups.Sums(g).earlierSums[j], earlierSums[j]) << "group " << g;
        }
    }
}

TEST(GroupSums, RangesIncludeTheirStartAndExcludeTheirEnd) {
    KeyedSums groups(SumRanges{2, true}, {10, 20}, {5, 11});
    const double v[2] = {1, 100};
    // Day 4 lies before both ranges and day 20 is the excluded end of the current one. The values
    // 1 and 100 keep the two sums apart, so a mix-up of value fields would show.
    for (std::int32_t date : {4, 5, 9, 10, 19, 20}) groups.Add("k", date, v);
    EXPECT_EQ(groups.Sums(0).sums[0], 2.0f);         // 10 and 19
    EXPECT_EQ(groups.Sums(0).sums[1], 200.0f);       // the second value alike
    EXPECT_EQ(groups.Sums(0).earlierSums[0], 3.0f);  // 5, 9 and 10: in both
    EXPECT_EQ(groups.Sums(0).earlierSums[1], 300.0f);
}

TEST(GroupSums, OneValueFieldLeavesTheSecondSumsAndNoComparisonTheEarlierOnes) {
    KeyedSums groups(kOneValue, {0, 100}, {0, 100});
    const double v[2] = {3, 4};
    // The record offers a second value and its date lies in the earlier range too, so the zeros
    // below come from the settings in kOneValue and not from missing input.
    groups.Add("k", 1, v);
    EXPECT_EQ(groups.Sums(0).sums[0], 3.0f);
    EXPECT_EQ(groups.Sums(0).sums[1], 0.0f);
    EXPECT_EQ(groups.Sums(0).earlierSums[0], 0.0f);
    EXPECT_EQ(groups.Find("other"), nullptr);
}

TEST(GroupSums, KeysAreComparedByteForByte) {
    KeyedSums groups(kOneValue, {0, 100}, {0, 0});
    const double v = 1;
    // Five records make four groups: a trailing blank, another case or a shorter key starts a
    // group of its own, and only the repeated "ab" meets its first record, giving 1 + 1 = 2.
    for (const char* key : {"ab", "ab ", "AB", "ab", "a"}) groups.Add(key, 1, &v);
    EXPECT_EQ(KeysInOrder(groups), (std::vector<std::string>{"ab", "ab ", "AB", "a"}));
    EXPECT_EQ(groups.Find("ab")->sums[0], 2.0f);
}

TEST(GroupSums, EveryCodeIsARowInItsOrderZeroRowsIncluded) {
    KeyedSums groups(kOneValue, {0, 100}, {0, 0});
    const double v = 5;
    groups.Add("B", 1, &v);
    groups.Add("X", 1, &v);  // no code: no row
    std::vector<StatisticsRow> rows;
    int ticks = 0;
    // The key list decides the rows and the ticks, not the groups: C has no group and still gets a
    // zero row, and four codes give four ticks although there are two groups.
    EXPECT_EQ(RowsForEveryKey(groups, {"A", "B", "C", "B"}, rows, [&] { ++ticks; }), 0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "A");
    EXPECT_EQ(rows[0].sums.sums[0], 0.0f);
    EXPECT_EQ(rows[1].sums.sums[0], 5.0f);
    EXPECT_EQ(rows[3].sums.sums[0], 5.0f);  // a code listed twice gets two rows
    EXPECT_EQ(ticks, 4);
}

TEST(GroupSums, ValueRowsLeaveOutGroupsWithoutAPositiveCurrentSum) {
    KeyedSums groups(SumRanges{1, true}, {10, 20}, {0, 10});
    const double plus = 4, minus = -4, zero = 0;
    groups.Add("zero", 15, &zero);
    groups.Add("earlier only", 5, &plus);
    groups.Add("kept", 15, &plus);
    groups.Add("negative", 15, &minus);
    groups.Add("balanced", 15, &plus);
    groups.Add("balanced", 16, &minus);
    groups.Add("kept too", 11, &plus);
    groups.Add("kept too", 2, &minus);
    std::vector<StatisticsRow> rows;
    int ticks = 0;
    // Only a current sum above zero earns a row. "balanced" ends at 4 - 4 = 0 and "earlier only"
    // has nothing from 10 on, so both drop out, while "kept too" stays with 4 in spite of its
    // negative earlier sum.
    EXPECT_EQ(RowsForPositiveKeys(groups, KeysInOrder(groups), rows, [&] { ++ticks; }), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "kept");
    EXPECT_EQ(rows[1].label, "kept too");
    // The comparison sums belong to their own row and never move on.
    EXPECT_EQ(rows[0].sums.earlierSums[0], 0.0f);
    EXPECT_EQ(rows[1].sums.earlierSums[0], -4.0f);
    EXPECT_EQ(ticks, 6);  // every group turns the wheel
}

TEST(GroupSums, ARowBeyondTheFiveHundredthIsTooMany) {
    KeyedSums groups(kOneValue, {0, 100}, {0, 0});
    const double v = 1, none = 0;
    std::vector<std::string> codes;
    for (int i = 0; i < kMaxStatisticsRows; ++i) {
        codes.push_back("k" + std::to_string(i));
        groups.Add(codes.back(), 1, &v);
    }
    std::vector<StatisticsRow> rows;
    int ticks = 0;
    const RowTick tick = [&] { ++ticks; };
    EXPECT_EQ(RowsForEveryKey(groups, codes, rows, tick), 0);
    // The vector still holds the 500 rows of the call before and ends with 500 again, so a call
    // replaces the rows instead of adding to them.
    EXPECT_EQ(RowsForPositiveKeys(groups, codes, rows, tick), 0);
    EXPECT_EQ(rows.size(), 500u);

    // A further value, even one that would make no row, while 500 rows
    // are taken; a 501st code.
    groups.Add("left out", 1, &none);
    ticks = 0;
    // Room is checked before the key's sum is looked at. The 501st key is refused although its sum
    // is 0, and it is refused before its tick, so the count stays at 500 and the rows already made
    // remain.
    EXPECT_EQ(RowsForPositiveKeys(groups, KeysInOrder(groups), rows, tick), kTooManyRows);
    EXPECT_EQ(rows.size(), 500u);
    EXPECT_EQ(ticks, 500);
    codes.push_back("k500");
    // "k500" has no group, yet it would need a zero row, so the length of the code list alone
    // decides here.
    EXPECT_EQ(RowsForEveryKey(groups, codes, rows, tick), kTooManyRows);
    EXPECT_EQ(rows.size(), 500u);

    // A value that is left out before the 500th row leaves room for one more.
    KeyedSums some(kOneValue, {0, 100}, {0, 0});
    some.Add("nothing", 1, &none);
    for (int i = 0; i < kMaxStatisticsRows; ++i) some.Add("k" + std::to_string(i), 1, &v);
    // Again 501 keys, but the one without a row comes first. When the last key is reached 499 rows
    // are taken, so it still fits.
    EXPECT_EQ(RowsForPositiveKeys(some, KeysInOrder(some), rows, tick), 0);
    EXPECT_EQ(rows.size(), 500u);
}

TEST(GroupSums, PeriodsOfAYearTakeTheRecordsOfTheirRanges) {
    const DateRange current[4] = {{100, 190}, {190, 281}, {281, 373}, {373, 465}};
    const DateRange earlier[4] = {{0, 90}, {90, 181}, {181, 273}, {273, 365}};
    PeriodSums periods(SumRanges{2, true}, 4, current, earlier);
    const double v[2] = {1.5, -2};
    // A date is tested against the current and the earlier ranges separately. Day 100 counts in
    // current period 0 and earlier period 1, and day 190 in current period 1 and earlier period 2.
    for (std::int32_t date : {0, 89, 90, 100, 189, 190, 300, 364, 464, 465}) periods.Add(date, v);
    EXPECT_EQ(periods.Sums(0).sums[0], 3.0f);          // 100, 189
    EXPECT_EQ(periods.Sums(1).sums[0], 1.5f);          // 190
    EXPECT_EQ(periods.Sums(2).sums[1], -4.0f);         // 300, 364
    EXPECT_EQ(periods.Sums(3).sums[0], 1.5f);          // 464; 465 is outside
    EXPECT_EQ(periods.Sums(0).earlierSums[0], 3.0f);   // 0, 89
    EXPECT_EQ(periods.Sums(1).earlierSums[0], 3.0f);   // 90, 100 (100 in both)
    EXPECT_EQ(periods.Sums(3).earlierSums[1], -4.0f);  // 300, 364
}

}  // namespace

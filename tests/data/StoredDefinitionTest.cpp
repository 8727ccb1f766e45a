// The stored query and statistics definitions: room for what the naming
// dialogue accepts, and contents that fit the market table they refer to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "DataFixture.h"
#include "store/TableContext.h"

using installed::Table;

namespace {

// Keeps the market table open for the length of a test, so that stored definitions can be checked
// against its fields. The base fixture sets up first and tears down last, so the table is opened
// and closed while the base fixture is in place.
class StoredDefinitions : public InstalledRunDirectory {
  protected:
    void SetUp() override {
        InstalledRunDirectory::SetUp();
        TableContextInit(&market, kTableMarket);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use
        // market.fields without checking again.
        ASSERT_EQ(TableContextOpen(&market), 0);
        for (int f = 0; f < market.fieldCount; ++f) {
            if (market.fields[f].type[0] == 'D') ++dateFields;
        }
    }
    void TearDown() override {
        TableContextClose(&market);
        InstalledRunDirectory::TearDown();
    }
    Table Read(int index) {
        Table table;
        EXPECT_EQ(installed::ReadTable(TableName(index), &table), 0);
        return table;
    }
    // A stored parameter character: 'A' is 0, '@' is -1.
    static int Parameter(const std::string& text, std::size_t i) {
        // An index past the end gives -100, which no accepted value equals, so a missing character
        // fails a check instead of reading outside the string.
        return i < text.size() ? text[i] - 65 : -100;
    }
    // Field numbers count from 1, the fields array from 0. Field does no range check of its own,
    // so assert IsField before calling it.
    bool IsField(int number) const { return number >= 1 && number <= market.fieldCount; }
    const FieldInfo& Field(int number) const { return market.fields[number - 1]; }

    TableContext market{};
    int dateFields = 0;
};

}  // namespace

TEST_F(StoredDefinitions, TablesHoldTheLongestNameAndFlagsTheDialoguesWrite) {
    struct Layout {
        int index;
        std::vector<int> minimumAlphaWidths;  // fields 2 …
    };
    for (const Layout& layout :
         {Layout{kTableSeaCond, {36, 35, 35}}, Layout{kTableSSeaCond, {36, 35, 35}},
          Layout{kTableStaCond, {36, 3, 4, 3}}}) {
        SCOPED_TRACE(TableName(layout.index));
        const Table table = Read(layout.index);
        // Fatal because the loop below indexes types by the expected widths; the one extra column
        // is the leading S.
        ASSERT_EQ(table.types.size(), layout.minimumAlphaWidths.size() + 1);
        EXPECT_EQ(table.types[0], "S");
        for (std::size_t i = 0; i < layout.minimumAlphaWidths.size(); ++i) {
            EXPECT_EQ(table.types[i + 1][0], 'A');
            EXPECT_GE(installed::TypeWidth(table.types[i + 1]), layout.minimumAlphaWidths[i]);
        }
        EXPECT_GE(table.rows.size(), 2u);
        EXPECT_LE(table.rows.size(), 3u);
    }
}

TEST_F(StoredDefinitions, QueryFlagsMarkMarketFieldsTheChoiceOffers) {
    for (int index : {kTableSeaCond, kTableSSeaCond}) {
        const Table table = Read(index);
        std::set<std::string> names;
        for (const auto& row : table.rows) {
            SCOPED_TRACE(row[1].text);
            EXPECT_EQ(row[0].integer, kTableMarket);
            EXPECT_TRUE(names.insert(row[1].text).second) << "name stored twice";
            const std::string conditions = row[2].text;
            const std::string shown = row[3].text;
            // Both strings hold one flag per market field, position 0 standing for field 1. The
            // lengths are asserted because the loop indexes them up to the field count.
            ASSERT_EQ(conditions.size(), static_cast<std::size_t>(market.fieldCount));
            ASSERT_EQ(shown.size(), static_cast<std::size_t>(market.fieldCount));
            int conditionCount = 0;
            for (int f = 0; f < market.fieldCount; ++f) {
                ASSERT_TRUE(conditions[f] == '0' || conditions[f] == '1');
                ASSERT_TRUE(shown[f] == '0' || shown[f] == '1');
                if (conditions[f] == '1') {
                    ++conditionCount;
                    EXPECT_NE(market.fields[f].role, 'E')
                        << "condition on " << market.fields[f].name;
                    EXPECT_EQ(shown[f], '1') << "condition fields are always shown";
                }
            }
            EXPECT_LE(conditionCount, 18);
            EXPECT_NE(shown.find('1'), std::string::npos);
            // A statistics' selection keeps every field for the aggregation.
            if (index == kTableSSeaCond) {
                EXPECT_EQ(shown, std::string(shown.size(), '1'));
            }
        }
    }
}

TEST_F(StoredDefinitions, StatisticsParametersFitTheMarketFields) {
    const Table query = Read(kTableSSeaCond);
    const Table settings = Read(kTableStaCond);
    // The search below goes only from settings to selections. Equal row counts expose a selection
    // without settings, provided no settings name repeats.
    ASSERT_EQ(query.rows.size(), settings.rows.size());
    for (const auto& row : settings.rows) {
        SCOPED_TRACE(row[1].text);
        EXPECT_EQ(row[0].integer, kTableMarket);
        EXPECT_TRUE(std::any_of(query.rows.begin(), query.rows.end(), [&](const auto& q) {
            return q[0].integer == row[0].integer && q[1].text == row[1].text;
        })) << "no stored selection of the same name";

        const std::string group = row[2].text, value = row[3].text, date = row[4].text;
        ASSERT_EQ(group.size(), 3u);
        ASSERT_EQ(value.size(), 4u);
        ASSERT_EQ(date.size(), 3u);
        // For example, "BDH" decodes to group field 1, period 3 and compare 7.
        const int groupField = Parameter(group, 0), period = Parameter(group, 1),
                  compare = Parameter(group, 2);
        const int extra = Parameter(value, 0), first = Parameter(value, 1),
                  second = Parameter(value, 2), resultFields = Parameter(value, 3);
        const int dateField = Parameter(date, 0), dateCount = Parameter(date, 1),
                  perYear = Parameter(date, 2);

        ASSERT_TRUE(IsField(groupField));
        const char groupType = Field(groupField).type[0];
        EXPECT_TRUE(groupType == 'A' || groupType == 'D');
        EXPECT_NE(Field(groupField).role, 'E');
        // A compare of 7 cannot be mistaken for a period, since the checks further down hold
        // period to 6 or less. Any other compare must repeat the period.
        EXPECT_TRUE(compare == 7 || compare == period);
        ASSERT_TRUE(IsField(first));
        EXPECT_TRUE(std::strchr("N$", Field(first).type[0]));
        ASSERT_TRUE(extra == 0 || extra == 1);
        // With extra set, second must be the field right after first; without it, second is stored
        // as '@', which decodes to -1.
        if (extra == 1) {
            EXPECT_EQ(Field(first).role, 'Y');
            EXPECT_EQ(second, first + 1);
        } else {
            EXPECT_EQ(second, -1);
        }
        // A compare of 7 gives 3 result fields, or 4 with extra; otherwise there are 7, or 11 with
        // extra.
        EXPECT_EQ(resultFields, compare == 7 ? 3 + extra : 7 + 4 * extra);
        EXPECT_EQ(dateCount, std::min(dateFields, 3));
        if (groupType == 'D') {
            // Grouping by date allows two pairs: perYear 12 ('M') with period 3 ('D'), or perYear
            // 4 with period 4 (both 'E').
            EXPECT_TRUE((perYear == 12 && period == 3) || (perYear == 4 && period == 4));
        } else {
            EXPECT_EQ(perYear, 0);
            EXPECT_TRUE(period >= 0 && period <= 6);
            // dateField is checked for text groups only, and asserted to be in range before Field
            // uses it as an index.
            ASSERT_TRUE(IsField(dateField));
            EXPECT_EQ(Field(dateField).type[0], 'D');
        }
    }
}

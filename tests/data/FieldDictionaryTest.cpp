// The field dictionary ENGCH against every table the forms, grids, queries,
// statistics and lookups show, and against the names of the result tables
// the report browser titles by prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "DataFixture.h"
#include "LinkedFields.h"
#include "store/TableContext.h"

namespace {

// Tables a form, grid, query, statistics or lookup dialog shows.
constexpr int kShownTables[] = {
    kTableMarket,   kTableGoods, kTableNameCard, kTableManDaily, kTableNatiZone, 18, 23, 24,
    kTableMarkFlag, 27};

struct CloseContext {
    void operator()(TableContext* context) const {
        TableContextClose(context);
        delete context;
    }
};
using Context = std::unique_ptr<TableContext, CloseContext>;

Context OpenContext(int index, bool byPrefix) {
    Context context(new TableContext());
    TableContextInit(context.get(), index);
    const int failed =
        byPrefix ? TableContextOpenByPrefix(context.get()) : TableContextOpen(context.get());
    EXPECT_EQ(failed, 0) << "table " << index;
    return context;
}

}  // namespace

TEST_F(InstalledRunDirectory, EveryShownFieldHasItsOwnDictionaryEntry) {
    installed::Table engch;
    ASSERT_EQ(installed::ReadTable(TableName(kTableEngCh), &engch), 0);
    for (int index : kShownTables) {
        auto context = OpenContext(index, false);
        ASSERT_GT(context->fieldCount, 0);
        for (int f = 0; f < context->fieldCount; ++f) {
            const FieldInfo& field = context->fields[f];
            SCOPED_TRACE(std::string(TableName(index)) + " " + field.name);
            // The exact lookup found a record; it must be the field's own.
            bool own = false;
            for (const auto& row : engch.rows) {
                if (row[0].text == field.name) {
                    own = row[4].text == field.title && row[4].text.size() <= 8;
                }
            }
            EXPECT_TRUE(own);
            EXPECT_GT(std::strlen(field.title), 0u);
        }
    }
}

// The fields of the other shown tables that the dictionary links to code
// tables hold their codes: GOODS' origin is a province of NATIXZQH.
TEST_F(InstalledRunDirectory, LinkedFieldsOfEveryShownTableHoldTheirTablesValues) {
    for (int index : kShownTables) {
        if (index == kTableMarket) continue;  // its own tests
        const int linked = ExpectLinkedFieldsHoldTheirTablesValues(index);
        if (index == kTableGoods) {
            EXPECT_GE(linked, 1) << "GDORIGIN is a code field";
        }
    }
}

// The query's check lists and the statistics' lists offer the fields by
// title and take the first field in table order whose title begins with the
// chosen item (among all fields, listed or not): the query compares the
// item's length but stops at the title's end, the statistics compare at
// most the title and its NUL. So a field is reachable only if no earlier
// field's title begins with its whole title; an earlier title that is a
// proper prefix of a later one ("报价" before "报价日期") does no harm.
TEST_F(InstalledRunDirectory, EveryListedTitleSelectsItsOwnField) {
    for (int index : kShownTables) {
        auto context = OpenContext(index, false);
        for (int item = 0; item < context->fieldCount; ++item) {
            const char* text = context->fields[item].title;
            const std::size_t length = std::strlen(text);
            SCOPED_TRACE(std::string(TableName(index)) + " " + context->fields[item].name);
            int byQuery = -1, byStatistics = -1;
            for (int f = context->fieldCount - 1; f >= 0; --f) {
                const char* title = context->fields[f].title;
                if (std::strncmp(title, text, length) == 0) byQuery = f;
                if (std::strncmp(title, text, std::min(length, std::strlen(title) + 1)) == 0) {
                    byStatistics = f;
                }
            }
            EXPECT_EQ(byQuery, item) << "the query picks " << context->fields[byQuery].name;
            EXPECT_EQ(byStatistics, item)
                << "the statistics pick " << context->fields[byStatistics].name;
        }
    }
}

// Result tables are titled by the name less its last character: a query's
// TMPTABLE carries the market fields' own names, a statistics' RLTTABLE the
// grouping field's name, value field names with the range digit, and
// Radio, ChgNum and ChgRadio with a digit.
TEST_F(InstalledRunDirectory, PrefixLookupTitlesEveryResultTableField) {
    auto market = OpenContext(kTableMarket, false);
    std::vector<std::pair<std::string, std::string>> expected;  // result name, title
    for (int f = 0; f < market->fieldCount; ++f) {
        const FieldInfo& field = market->fields[f];
        expected.push_back({field.name, field.title});
        if (field.type[0] == 'N' || field.type[0] == '$') {
            expected.push_back({std::string(field.name) + "0", field.title});
            expected.push_back({std::string(field.name) + "1", field.title});
        }
    }
    installed::Table engch;
    ASSERT_EQ(installed::ReadTable(TableName(kTableEngCh), &engch), 0);
    for (const char* base : {"Radio", "ChgNum", "ChgRadio"}) {
        std::string title;
        for (const auto& row : engch.rows) {
            if (row[0].text == base) title = row[4].text;
        }
        ASSERT_FALSE(title.empty()) << base << " has no entry";
        expected.push_back({std::string(base) + "0", title});
        expected.push_back({std::string(base) + "1", title});
    }

    // The report browser's own lookup, over tables with those field names.
    std::vector<std::pair<std::string, std::string>> pending = expected;
    while (!pending.empty()) {
        const std::size_t count = std::min<std::size_t>(pending.size(), kMaxContextFields);
        std::vector<const char*> names;
        std::vector<const char*> types(count, "A10");
        for (std::size_t i = 0; i < count; ++i) names.push_back(pending[i].first.c_str());
        TableDelete("TMPTABLE");
        ASSERT_EQ(TableCreate("TMPTABLE", static_cast<int>(count), names.data(), types.data()), 0);
        auto result = OpenContext(kTableTmpTable, true);
        ASSERT_EQ(result->fieldCount, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::string(result->fields[i].title), pending[i].second)
                << "result field " << pending[i].first;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(count));
    }

    // Whatever order the dictionary is kept in: every entry that begins with
    // the prefix carries the same title.
    for (const auto& [name, title] : expected) {
        const std::string prefix = name.substr(0, name.size() - 1);
        for (const auto& row : engch.rows) {
            if (row[0].text.compare(0, prefix.size(), prefix) == 0) {
                EXPECT_EQ(row[4].text, title)
                    << "entry " << row[0].text << " also begins with " << prefix;
            }
        }
    }
}

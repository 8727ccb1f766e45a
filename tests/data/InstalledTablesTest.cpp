// The built tables against their sources, and the run directory's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DataFixture.h"

using installed::Cell;
using installed::CsvTable;
using installed::Table;

namespace {

// Turns a date such as 1996-03-15 into the engine's day number. DateEncode takes month, day and
// year, not the order of the text. A text that does not parse fails the test but still returns a
// value, so the comparison goes on.
std::int32_t EncodeIsoDate(const std::string& text) {
    int year = 0, month = 0, day = 0;
    std::int32_t date = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day) != 3 ||
        DateEncode(month, day, year, &date) != 0) {
        ADD_FAILURE() << "not a date: " << text;
    }
    return date;
}

// Whether the engine's cell holds what the source cell says.
bool SameValue(const std::string& type, const std::optional<std::string>& source,
               const Cell& cell) {
    // Blank must match blank in both directions: an empty source cell needs a blank field, and a
    // source cell with a value, even a quoted empty one, does not accept a blank field.
    if (!source) return cell.blank;
    if (cell.blank) return false;
    switch (type[0]) {
        case 'A':
            // The source is converted, not the stored text, so the comparison is on the exact
            // bytes the engine holds.
            return cell.text == installed::Utf8ToGb2312(*source);
        case 'D':
            return cell.date == EncodeIsoDate(*source);
        case 'S':
            return cell.integer == std::stoi(*source);
        default:
            // No tolerance is given: the engine must return the very double that strtod reads from
            // the source text.
            return cell.number == std::strtod(source->c_str(), nullptr);
    }
}

}  // namespace

TEST_F(InstalledRunDirectory, EveryBuiltTableHoldsExactlyItsSource) {
    for (const std::string& name : installed::TableList()) {
        SCOPED_TRACE(name);
        // One name leads to both sides: with .csv added it is the source file, without it the
        // table in the run directory.
        const CsvTable source = installed::ReadCsv(installed::SourcePath(name + ".csv"));
        Table built;
        ASSERT_EQ(installed::ReadTable(name, &built), 0);
        EXPECT_EQ(built.names, source.names);
        EXPECT_EQ(built.types, source.types);
        // Fatal, because the loop below uses one row number for both tables.
        ASSERT_EQ(built.rows.size(), source.rows.size());
        for (std::size_t r = 0; r < source.rows.size(); ++r) {
            ASSERT_EQ(source.rows[r].size(), source.names.size()) << "source line " << r + 2;
            // Bounded by both widths, since the comparison of names above does not stop the test
            // when they differ.
            for (std::size_t f = 0; f < source.names.size() && f < built.names.size(); ++f) {
                EXPECT_TRUE(SameValue(source.types[f], source.rows[r][f], built.rows[r][f]))
                    << "record " << r + 1 << " field " << source.names[f] << ": source "
                    << source.rows[r][f].value_or("(blank)");
            }
        }
    }
}

// The build's list names every source, so each is built and tested.
TEST_F(InstalledData, TheBuildLoadsEverySource) {
    namespace fs = std::filesystem;
    const fs::path root = installed::SourcePath("");
    const auto& tables = installed::TableList();
    int sources = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".csv") continue;
        ++sources;
        // Gives the path in the form the build's list uses: DICT/ENGCH.csv below the root becomes
        // DICT/ENGCH, with forward slashes on any platform.
        const std::string table =
            fs::relative(entry.path(), root).replace_extension().generic_string();
        EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end()) << table;
    }
    // Each source was found in the list, so equal counts leave no room there for a name without a
    // source or one listed twice.
    EXPECT_EQ(sources, static_cast<int>(tables.size()));
}

TEST_F(InstalledData, RunDirectoryHasAnEmptyFloppyDrive) {
    const std::filesystem::path drive = installed::RunPath("A");
    // Fatal, because is_empty throws when the path does not exist.
    ASSERT_TRUE(std::filesystem::is_directory(drive));
    EXPECT_TRUE(std::filesystem::is_empty(drive));
}

TEST_F(InstalledRunDirectory, ConfigNamesThreeDirectoriesEndingInASeparator) {
    Table config;
    ASSERT_EQ(installed::ReadTable("CONFIG", &config), 0);
    // The loop reads records 3 to 5, counted from 1, so five rows must be there before it starts.
    ASSERT_GE(config.rows.size(), 5u);
    for (int record = 3; record <= 5; ++record) {
        const std::string path = config.rows[record - 1][1].text;
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        EXPECT_LE(path.size(), 24u);
        // With the separator already at the end, a file name can be joined on directly.
        EXPECT_EQ(path.back(), '\\');
    }
}

// Start-up rewrites the registry from CONFIG; every table the system opens
// by its registry index must then be there, ORGANIZE with the firm's name.
TEST_F(InstalledRunDirectory, EveryRegistryTableOfTheSuiteOpensAfterConfiguration) {
    // The bare numbers are registry indexes used like the named constants beside them.
    const int indexes[] = {kTableGoods,
                           kTableMarket,
                           kTableNameCard,
                           kTableManDaily,
                           kTableCodeTran,
                           kTableNatiZone,
                           18,
                           23,
                           24,
                           kTableMarkFlag,
                           27,
                           kTableEngCh,
                           kTableSeaCond,
                           kTableSSeaCond,
                           kTableStaCond,
                           kTableOrganize};
    for (int index : indexes) {
        SCOPED_TRACE(TableName(index));
        // Once configuration has run, a registry name must no longer begin with 1, 2 or 3. The
        // check does not stop the test, so the attempt to open the table is reported too.
        EXPECT_FALSE(TableName(index)[0] >= '1' && TableName(index)[0] <= '3');
        Table table;
        ASSERT_EQ(installed::ReadTable(TableName(index), &table), 0);
        EXPECT_FALSE(table.rows.empty());
    }
    Table organize;
    ASSERT_EQ(installed::ReadTable(TableName(kTableOrganize), &organize), 0);
    // Having rows is not enough for this table: the first field of its first record must be
    // filled.
    EXPECT_FALSE(organize.rows[0][0].blank);
}

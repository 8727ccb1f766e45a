// What the market table must offer the forms, queries, statistics and
// reports: every engine type and role letter, formulas and code tables that
// lead somewhere, values that agree with them, keys in order, and a width
// that makes the printed report split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "DataFixture.h"
#include "LinkedFields.h"
#include "store/TableContext.h"

using installed::Table;

namespace {

class MarketTable : public InstalledRunDirectory {
  protected:
    void SetUp() override {
        InstalledRunDirectory::SetUp();
        TableContextInit(&market, kTableMarket);
        ASSERT_EQ(TableContextOpen(&market), 0);
        ASSERT_EQ(installed::ReadTable(TableName(kTableMarket), &records), 0);
        // Form positions count the fields the form keeps: all but "Explain…".
        for (int f = 0; f < market.fieldCount; ++f) {
            if (std::strncmp(market.fields[f].name, "Explain", 7) != 0) formField.push_back(f);
        }
    }
    void TearDown() override {
        TableContextClose(&market);
        InstalledRunDirectory::TearDown();
    }
    // The table field at form position `letter` (A = 1); -1 outside the form.
    int AtFormPosition(char letter) const {
        const int position = letter - 64;
        if (position < 1 || position > static_cast<int>(formField.size())) return -1;
        return formField[static_cast<std::size_t>(position - 1)];
    }
    const FieldInfo& Info(int field) const { return market.fields[field]; }
    std::string Type(int field) const { return Info(field).type; }

    TableContext market{};
    Table records;
    std::vector<int> formField;
};

}  // namespace

TEST_F(MarketTable, UsesEveryEngineTypeSeveralAlphaWidthsAndTwoOrThreeDates) {
    std::set<char> types;
    std::set<int> alphaWidths;
    int dates = 0;
    bool explain = false;
    for (int f = 0; f < market.fieldCount; ++f) {
        types.insert(Type(f)[0]);
        if (Type(f)[0] == 'A') alphaWidths.insert(installed::TypeWidth(Type(f)));
        if (Type(f) == "D") ++dates;
        if (std::strncmp(Info(f).name, "Explain", 7) == 0) explain = true;
    }
    EXPECT_EQ(types, (std::set<char>{'A', 'N', '$', 'D', 'S'}));
    EXPECT_GE(alphaWidths.size(), 3u);
    EXPECT_GE(dates, 2);
    EXPECT_LE(dates, 3);
    EXPECT_TRUE(explain);
    EXPECT_LE(market.fieldCount, kMaxContextFields);
    EXPECT_EQ(Type(0)[0], 'A');
    EXPECT_EQ(Type(1), "D");
}

TEST_F(MarketTable, CarriesEveryRoleLetter) {
    std::set<char> roles;
    for (int f = 0; f < market.fieldCount; ++f) roles.insert(Info(f).role);
    for (char role : std::string("AEGMPXYZ")) EXPECT_TRUE(roles.count(role)) << role;
}

// A: two operand positions and an operation; the stored values are its result.
TEST_F(MarketTable, ComputedFieldsHoldTheirFormulaOfNumericFields) {
    int computed = 0;
    for (int f = 0; f < market.fieldCount; ++f) {
        if (Info(f).role != 'A') continue;
        ++computed;
        SCOPED_TRACE(Info(f).name);
        ASSERT_GE(std::strlen(Info(f).formula), 3u);
        const int left = AtFormPosition(Info(f).formula[0]);
        const int right = AtFormPosition(Info(f).formula[1]);
        const int operation = Info(f).formula[2] - 64;
        ASSERT_GE(left, 0);
        ASSERT_GE(right, 0);
        ASSERT_TRUE(operation >= 1 && operation <= 4);
        ASSERT_TRUE(installed::IsNumeric(Type(f)));
        ASSERT_TRUE(Type(left) == "N" || Type(left) == "$");
        ASSERT_TRUE(Type(right) == "N" || Type(right) == "$");
        for (const auto& row : records.rows) {
            const double a = row[static_cast<std::size_t>(left)].number;
            const double b = row[static_cast<std::size_t>(right)].number;
            const double result = operation == 1   ? a + b
                                  : operation == 2 ? a - b
                                  : operation == 3 ? a * b
                                                   : a / b;
            // Stored rounded: currency to the fen, other numbers to four places.
            const double rounding = Type(f) == "$" ? 0.005 : 0.00005;
            EXPECT_NEAR(row[static_cast<std::size_t>(f)].number, result,
                        rounding + 1e-9 * std::fabs(result))
                << "record " << row[0].text;
        }
    }
    EXPECT_GE(computed, 1);
}

TEST_F(MarketTable, PercentAndPairedFieldsAreNumbersWithTheirPartner) {
    for (int f = 0; f < market.fieldCount; ++f) {
        SCOPED_TRACE(Info(f).name);
        if (Info(f).role == 'P') {
            EXPECT_TRUE(installed::IsNumeric(Type(f)));
        }
        if (Info(f).role == 'Y') {
            EXPECT_TRUE(Type(f) == "N" || Type(f) == "$");
            ASSERT_LT(f + 1, market.fieldCount);
            EXPECT_TRUE(Type(f + 1) == "N" || Type(f + 1) == "$");
        }
    }
}

// Z, G and X fields hold values of the tables the dictionary links them to.
TEST_F(MarketTable, CodeFieldsHoldValuesOfTheirTables) {
    EXPECT_GE(ExpectLinkedFieldsHoldTheirTablesValues(kTableMarket), 3);
}

TEST_F(MarketTable, KeysAreUniqueAndInOrderAndEveryRecordIsDated) {
    ASSERT_GE(records.rows.size(), 150u);
    for (std::size_t r = 0; r < records.rows.size(); ++r) {
        EXPECT_FALSE(records.rows[r][0].blank);
        EXPECT_FALSE(records.rows[r][1].blank) << records.rows[r][0].text;
        if (r > 0) {
            EXPECT_LT(records.rows[r - 1][0].text, records.rows[r][0].text);
        }
    }
}

// A full query's printed report: the numbering column "┏━━", then per field
// "┳" and a rule as wide as its column (an alpha field max(8, n), the others
// 10), closed by "┓". Wider than the wide carriage's 132 columns, it is cut
// after the last "┳" that keeps the piece under the limits, and every piece
// after the first repeats the numbering column ("┏━━┳"); at most four
// pieces. Alpha columns have an even width, so rules never end in half a
// "━" and the scan for "┳" in steps of two finds every junction.
TEST_F(MarketTable, FullQueryReportIsCutIntoPiecesThatFitTheWideCarriage) {
    std::string line = "┏━━";
    for (int f = 0; f < market.fieldCount; ++f) {
        const int column = Type(f)[0] == 'A' ? std::max(8, installed::TypeWidth(Type(f))) : 10;
        EXPECT_EQ(column % 2, 0) << Info(f).name;
        line += "┳";
        for (int i = 0; i < column / 2; ++i) line += "━";
    }
    line += "┓";
    EXPECT_LE(line.size(), 720u);                         // the screen layout's line
    const int width = static_cast<int>(line.size()) - 6;  // without the numbering column
    ASSERT_GT(width, 132);

    std::vector<int> cuts;
    int lastJunction = 0, previousCut = 0, limit = 132;
    for (int p = 0; p < width; p += 2) {
        if (line.compare(static_cast<std::size_t>(p), 2, "┳") != 0) continue;
        if (p < limit - 2 && p - previousCut < 132) {
            lastJunction = p;
        } else {
            cuts.push_back(lastJunction);
            previousCut = lastJunction;
            limit += 132;
        }
    }
    ASSERT_FALSE(cuts.empty());
    ASSERT_LE(cuts.size(), 3u);
    const auto from = [&](int begin, int end) {
        return line.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    };
    std::vector<std::string> pieces = {from(0, cuts[0]) + "┓"};
    const std::string numbering = pieces[0].substr(0, 8);
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        pieces.push_back(numbering + from(cuts[k - 1] + 2, cuts[k]) + "┓");
    }
    pieces.push_back(numbering + from(cuts.back() + 2, static_cast<int>(line.size())));
    std::size_t columns = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_LE(pieces[k].size(), 132u) << "piece " << k + 1 << " of " << pieces.size();
        columns += pieces[k].size() - 8;
    }
    // Together the pieces hold every column once.
    EXPECT_EQ(columns, line.size() - 8);
}

// A block of the engine holds 4,096 bytes: a 6-byte header and whole
// records. gendata's million records must fit its 65,535 blocks.
TEST_F(MarketTable, AMillionRecordsFitTheEnginesBlocks) {
    int recordSize = 0;
    for (int f = 0; f < market.fieldCount; ++f) {
        const std::string type = Type(f);
        recordSize += type[0] == 'A' ? installed::TypeWidth(type)
                      : type == "D"  ? 4
                      : type == "S"  ? 2
                                     : 8;
    }
    const int perBlock = (4096 - 6) / recordSize;
    ASSERT_GT(perBlock, 0);
    EXPECT_LE((1000000 + perBlock - 1) / perBlock, 65535) << recordSize << " bytes a record";
}

// The accessory grids show 472 pixels of columns, max(width, 8) cells each
// with a one-cell gap: both tables must need the sideways scroll.
TEST_F(InstalledRunDirectory, AccessoryGridsAreWiderThanOneScreen) {
    for (int index : {kTableNameCard, kTableManDaily}) {
        Table table;
        ASSERT_EQ(installed::ReadTable(TableName(index), &table), 0);
        int pixels = -8;
        for (const std::string& type : table.types) {
            const int width = type[0] == 'A' ? installed::TypeWidth(type) : type == "S" ? 6 : 10;
            pixels += 8 * std::max(width, 8) + 8;
        }
        EXPECT_GT(pixels, 472) << TableName(index);
        EXPECT_GE(table.rows.size(), 30u);
        EXPECT_LE(table.rows.size(), 60u);
    }
}

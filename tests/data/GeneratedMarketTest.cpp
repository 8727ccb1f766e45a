// gendata's large market table: the installed structure, reproducible from
// its seed, values that agree with the formulas and code tables, and its
// GOODS table, which the market's links find their rows in.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "DataFixture.h"
#include "LinkedFields.h"
#include "MarketGenerator.h"

using installed::Table;

namespace {

// Each table is written by the generator and read back through the engine, so the tests judge what
// was stored and not what the generator held in memory.
class GeneratedMarket : public InstalledRunDirectory {
  protected:
    // The checks are EXPECT because a fatal ASSERT can only be used in a function returning void.
    // After a failure the caller still gets whatever was read, so a test that goes on to index the
    // rows has to assert their count first. The returned Table is a copy in memory, which lets a
    // test generate the same name again and keep the earlier result.
    Table Generate(const char* name, std::int64_t records, std::uint64_t seed) {
        gendata::GenerateOptions options;
        options.records = records;
        options.seed = seed;
        EXPECT_EQ(gendata::GenerateMarket(name, options), 0);
        Table table;
        EXPECT_EQ(installed::ReadTable(name, &table), 0);
        return table;
    }
};

// Works on two tables of the same structure: the field loop takes its width from `a` alone. Two
// empty tables count as equal, so a caller has to make sure that there are records to compare.
bool SameRecords(const Table& a, const Table& b) {
    if (a.rows.size() != b.rows.size()) return false;
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        for (std::size_t f = 0; f < a.rows[r].size(); ++f) {
            const auto& x = a.rows[r][f];
            const auto& y = b.rows[r][f];
            // ReadTable fills just the member that belongs to the field's type and leaves the
            // others at their defaults, so all of them can be compared without asking for the
            // type. Numbers are compared exactly, since a repeated seed must repeat them to the
            // last bit.
            if (x.blank != y.blank || x.text != y.text || x.number != y.number ||
                x.date != y.date || x.integer != y.integer) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST_F(GeneratedMarket, HasTheInstalledStructure) {
    Table installedMarket;
    ASSERT_EQ(installed::ReadTable(TableName(kTableMarket), &installedMarket), 0);
    // A name of its own keeps the generated table apart from the installed one. Ten records are
    // enough here, because the names and types, order included, do not depend on the row count.
    const Table generated = Generate("BIGMKT", 10, 1);
    EXPECT_EQ(generated.names, installedMarket.names);
    EXPECT_EQ(generated.types, installedMarket.types);
    EXPECT_EQ(generated.rows.size(), 10u);
}

TEST_F(GeneratedMarket, SameSeedGivesTheSameRecordsAndAnotherSeedOthers) {
    const Table first = Generate("BIGMKT", 2000, 7);
    const Table again = Generate("BIGMKT", 2000, 7);
    const Table other = Generate("BIGMKT", 2000, 8);
    // Without this count two empty tables would pass as the same records.
    ASSERT_EQ(first.rows.size(), 2000u);
    EXPECT_TRUE(SameRecords(first, again));
    EXPECT_FALSE(SameRecords(first, other));
}

TEST_F(GeneratedMarket, ValuesAgreeWithKeysFormulasAndCodeTables) {
    const Table table = Generate("BIGMKT", 30000, 3);
    ASSERT_EQ(table.rows.size(), 30000u);
    const int key = table.Field("MKTNO"), reported = table.Field("RPTDATE"),
              goods = table.Field("GOODS"), price = table.Field("PRICE"),
              quantity = table.Field("QTY"), amount = table.Field("AMOUNT"),
              ourPrice = table.Field("OURPRICE"), ratio = table.Field("CMPRATE");

    // Every value of a code field is in its installed code table.
    std::map<std::string, std::set<std::string>> codes;
    // The numbers are registry indexes. PROVINCE and ORIGIN share table 18 but get a set each, so
    // the loop below can look up every field by its own name.
    for (const auto& [field, index] :
         std::vector<std::pair<std::string, int>>{{"AREA", kTableNatiZone},
                                                  {"PROVINCE", 18},
                                                  {"ORIGIN", 18},
                                                  {"MKTFLAG", kTableMarkFlag},
                                                  {"PAYWAY", 24},
                                                  {"SUPPLYWAY", 23},
                                                  {"SOURCE", 27}}) {
        Table code;
        ASSERT_EQ(installed::ReadTable(TableName(index), &code), 0);
        // The code is the first column of each code table; the remaining columns are not needed.
        for (const auto& row : code.rows) codes[field].insert(row[0].text);
    }

    std::set<std::string> goodsSeen;
    std::set<std::string> catalogue;
    for (const gendata::Goods& g : gendata::GoodsCatalogue()) catalogue.insert(g.name);
    // A set drops repeats, so a size of 500 also shows that the catalogue has 500 different names.
    EXPECT_EQ(catalogue.size(), 500u);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        SCOPED_TRACE(row[static_cast<std::size_t>(key)].text);
        // Keys must rise strictly, which makes them unique as well. They are compared as text,
        // byte by byte. Report dates may repeat from one record to the next but never go back.
        if (r > 0) {
            ASSERT_LT(table.rows[r - 1][static_cast<std::size_t>(key)].text,
                      row[static_cast<std::size_t>(key)].text);
            ASSERT_LE(table.rows[r - 1][static_cast<std::size_t>(reported)].date,
                      row[static_cast<std::size_t>(reported)].date);
        }
        const std::string& name = row[static_cast<std::size_t>(goods)].text;
        // The checks in this loop are fatal, so one systematic error stops at its first record and
        // does not print up to 30,000 failures. SCOPED_TRACE names that record by its key.
        ASSERT_TRUE(catalogue.count(name)) << name;
        goodsSeen.insert(name);
        const double p = row[static_cast<std::size_t>(price)].number;
        ASSERT_GT(p, 0);
        // The margins leave room for rounding in the stored values: two decimal places move an
        // amount by at most 0.005, four move a ratio by at most 0.00005. A ratio of 10 / 3 stored
        // as 3.3333 is about 0.00003 off and passes; 3.3332 is 0.00013 off and fails.
        ASSERT_NEAR(row[static_cast<std::size_t>(amount)].number,
                    p * row[static_cast<std::size_t>(quantity)].number, 0.006);
        ASSERT_NEAR(row[static_cast<std::size_t>(ratio)].number,
                    p / row[static_cast<std::size_t>(ourPrice)].number, 0.00006);
        for (const auto& [field, values] : codes) {
            ASSERT_TRUE(values.count(row[static_cast<std::size_t>(table.Field(field))].text))
                << field;
        }
    }
    // Every name seen was found in the catalogue, so 500 different ones mean that each catalogue
    // entry is used at least once.
    EXPECT_EQ(goodsSeen.size(), 500u);
    // Ten years of report dates, ending with 1996.
    int month = 0, day = 0, firstYear = 0, lastYear = 0;
    // The loop has shown the dates to be in ascending order, so the first and last records bound
    // the whole range.
    DateDecode(table.rows.front()[static_cast<std::size_t>(reported)].date, &month, &day,
               &firstYear);
    DateDecode(table.rows.back()[static_cast<std::size_t>(reported)].date, &month, &day, &lastYear);
    EXPECT_EQ(firstYear, 1987);
    EXPECT_EQ(lastYear, 1996);
}

// Written where the registry finds MARKET and GOODS, the generated pair is
// checked through the dictionary like the installed one: the picked goods
// and the spec, unit and origin derived from them are in the GOODS table.
TEST_F(GeneratedMarket, GoodsTableHoldsEveryGoodsTheRecordsLinkTo) {
    // Has to be read before GenerateGoods writes to the same table name, or the generated
    // structure would be compared with itself.
    Table installedGoods;
    ASSERT_EQ(installed::ReadTable(TableName(kTableGoods), &installedGoods), 0);
    gendata::GenerateOptions options;
    options.records = 3000;
    options.seed = 5;
    ASSERT_EQ(gendata::GenerateMarket(TableName(kTableMarket), options), 0);
    ASSERT_EQ(gendata::GenerateGoods(TableName(kTableGoods)), 0);

    Table goods;
    ASSERT_EQ(installed::ReadTable(TableName(kTableGoods), &goods), 0);
    EXPECT_EQ(goods.names, installedGoods.names);
    EXPECT_EQ(goods.types, installedGoods.types);
    const int name = goods.Field("GDNAME");
    // The position is used as an index for each row below, so a missing column must end the test
    // here.
    ASSERT_GE(name, 0);
    std::set<std::string> names;
    for (std::size_t r = 0; r < goods.rows.size(); ++r) {
        names.insert(goods.rows[r][static_cast<std::size_t>(name)].text);
        if (r > 0) {
            // Strictly ascending names leave no room for a repeated row.
            EXPECT_LT(goods.rows[r - 1][static_cast<std::size_t>(name)].text,
                      goods.rows[r][static_cast<std::size_t>(name)].text);
        }
    }
    std::set<std::string> catalogue;
    for (const gendata::Goods& g : gendata::GoodsCatalogue()) catalogue.insert(g.name);
    EXPECT_EQ(names, catalogue);
    // The set comparison above hides repeats; the row count shows that each goods has exactly one
    // row.
    EXPECT_EQ(goods.rows.size(), catalogue.size());

    // The function returns how many linked fields it met. The minimum keeps the test from passing
    // when the dictionary gives it nothing to check.
    EXPECT_GE(ExpectLinkedFieldsHoldTheirTablesValues(kTableMarket), 3);
    EXPECT_GE(ExpectLinkedFieldsHoldTheirTablesValues(kTableGoods), 1);
}

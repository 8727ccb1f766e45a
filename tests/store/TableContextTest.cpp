// The table context: a registry table with its field list and the
// dictionary's attributes of each field.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "screen/Keyboard.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "store/TableContext.h"

namespace {

using testing_support::TestMachine;
using testing_support::TextIsAt;

// Each test fills ENGCH, the dictionary, through Dictionary and creates TMPTABLE through Table,
// then opens a context on TMPTABLE. SetUp has already created ENGCH, still empty.
class TableContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        // The dictionary and the table under test lie in the working directory.
        std::snprintf(TableRegistry[kTableEngCh].name, kTableEntrySize, "ENGCH");
        std::snprintf(TableRegistry[kTableTmpTable].name, kTableEntrySize, "TMPTABLE");
        // Dictionary writes these fields by number, so their order here must match the order of
        // the strings in its entries.
        const char* names[] = {"FLDNAME", "FLDROLE", "CODETAB", "FORMULA", "CHNAME"};
        const char* types[] = {"A24", "A1", "S", "A6", "A8"};
        ASSERT_EQ(TableCreate("ENGCH", 5, names, types), 0);
    }
    void TearDown() override {
        EngineExit();
        // SetUp wrote over two names of the global registry; this puts them back for the tests
        // that follow.
        TableRegistryReset();
    }

    // Each entry needs five strings in field order, the third a number in decimal. Records are
    // appended in the order given, which the prefix lookup depends on.
    void Dictionary(const std::vector<std::vector<const char*>>& entries) {
        TableHandle t;
        RecordHandle r;
        ASSERT_EQ(TableOpen("ENGCH", &t, 0, 0), 0);
        ASSERT_EQ(RecordBufferOpen(t, &r), 0);
        for (const auto& e : entries) {
            ASSERT_EQ(RecordBufferEmpty(r), 0);
            ASSERT_EQ(PutAlpha(r, 1, e[0]), 0);
            ASSERT_EQ(PutAlpha(r, 2, e[1]), 0);
            ASSERT_EQ(PutShort(r, 3, static_cast<std::int16_t>(std::atoi(e[2]))), 0);
            ASSERT_EQ(PutAlpha(r, 4, e[3]), 0);
            ASSERT_EQ(PutAlpha(r, 5, e[4]), 0);
            ASSERT_EQ(RecordAppend(t, r), 0);
        }
        RecordBufferClose(r);
        TableClose(t);
    }
    // Both lists must be of the same length, since only names gives the count. The table is left
    // without records.
    void Table(std::vector<const char*> names, std::vector<const char*> types) {
        ASSERT_EQ(TableCreate("TMPTABLE", static_cast<int>(names.size()), names.data(), types.data()), 0);
    }

    TestMachine tm;
};

TEST_F(TableContextTest, OpenReadsEachFieldsAttributesFromTheDictionary) {
    Dictionary({{"GOODS", "G", "0", "BACF", "商品名称"},
                {"PRICE", "", "0", "", "价格"},
                {"AMOUNT", "A", "0", "EIC", "金额"}});
    Table({"GOODS", "PRICE", "AMOUNT"}, {"A16", "$", "$"});
    // Given nullptr, TableContextInit hands back a context that the test must delete; the other
    // tests pass the address of their own.
    TableContext* context = TableContextInit(nullptr, kTableTmpTable);
    ASSERT_EQ(TableContextOpen(context), 0);
    EXPECT_EQ(context->isOpen, 1);
    ASSERT_EQ(context->fieldCount, 3);
    EXPECT_EQ(context->recordCount, 0);
    EXPECT_STREQ(context->fields[0].name, "GOODS");
    EXPECT_STREQ(context->fields[0].type, "A16");
    EXPECT_EQ(context->fields[0].role, 'G');
    EXPECT_STREQ(context->fields[0].formula, "BACF");
    EXPECT_STREQ(context->fields[0].title, "商品名称");
    // An empty role in the dictionary reads as a zero character.
    EXPECT_EQ(context->fields[1].role, '\0');
    EXPECT_STREQ(context->fields[1].type, "$");
    EXPECT_STREQ(context->fields[2].formula, "EIC");
    EXPECT_EQ(FieldWidth(context->fields[0].type), 16);
    // A type without a length, such as $, has width 0, while A16 gives 16.
    EXPECT_EQ(FieldWidth(context->fields[1].type), 0);

    FieldInfo copy;
    EXPECT_STREQ(CopyFieldInfo(&copy, context, 2)->title, "金额");
    // The valid indexes are 0 to 2. The copy still holds AMOUNT from the call before, so an empty
    // name shows that an index outside the range clears it.
    EXPECT_STREQ(CopyFieldInfo(&copy, context, 3)->name, "");
    EXPECT_STREQ(CopyFieldInfo(&copy, context, -1)->name, "");

    EXPECT_EQ(TableContextClose(context), 0);
    EXPECT_EQ(context->isOpen, 0);
    // Closing a context that is not open does nothing.
    EXPECT_EQ(TableContextClose(context), 0);
    delete context;
}

TEST_F(TableContextTest, FieldWithoutDictionaryEntryShowsError89) {
    Dictionary({{"GOODS", "G", "0", "", "商品名称"}});
    // GOODS has an entry and NOTITLE has none, so the open fails at the second field, after the
    // table itself was opened.
    Table({"GOODS", "NOTITLE"}, {"A16", "N"});
    bool shown = false;
    // The box waits for a key, so this runs while it is still on the screen; the text is looked at
    // here, not after the open returns.
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        shown = TextIsAt(tm.screen(), 184, 350, "错误 ", 12) &&
                TextIsAt(tm.screen(), 224, 350, "89", 12) &&
                TextIsAt(tm.screen(), 280, 350, "记录没有找到", 12);
    };
    TableContext context;
    TableContextInit(&context, kTableTmpTable);
    EXPECT_EQ(TableContextOpen(&context), 1);
    EXPECT_TRUE(shown);
    // The table stays open for the owner to close.
    EXPECT_EQ(context.isOpen, 1);
    EXPECT_EQ(TableContextClose(&context), 0);
}

TEST_F(TableContextTest, MissingTableShowsError120) {
    TableContext context;
    // Table is not called in this test, so there is no TMPTABLE to open and nothing to close
    // afterwards.
    TableContextInit(&context, kTableTmpTable);
    bool shown = false;
    tm.onKey = [&](platform::KeySource, std::uint16_t) {
        shown = TextIsAt(tm.screen(), 224, 350, "120", 12);
    };
    EXPECT_EQ(TableContextOpen(&context), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(context.isOpen, 0);
}

TEST_F(TableContextTest, PrefixLookupTakesTheFirstEntryBeginningWithTheNameLessItsLastCharacter) {
    Dictionary({{"AAA", "", "0", "", "甲"},
                {"NAMEX", "A", "0", "", "乙"},
                {"NAME", "G", "0", "", "丙"},
                {"ZZZ", "", "0", "", "丁"}});
    Table({"NAME1", "NAME2", "QQ", "ZZZ"}, {"A8", "A8", "N", "N"});
    TableContext context;
    TableContextInit(&context, kTableTmpTable);
    ASSERT_EQ(TableContextOpenByPrefix(&context), 0);
    // NAME1 and NAME2 both shorten to NAME. NAMEX begins with that and stands before the entry
    // NAME, so it wins although the other matches exactly.
    EXPECT_STREQ(context.fields[0].title, "乙");
    EXPECT_STREQ(context.fields[1].title, "乙");
    // No entry begins with "Q": the title of the last record stands.
    EXPECT_STREQ(context.fields[2].title, "丁");
    // ZZZ shortens to ZZ and truly matches the last entry, which gives the same title as the
    // fallback above.
    EXPECT_STREQ(context.fields[3].title, "丁");
    // The role letter comes from the same entry (the report tables show a
    // computed field's values below 1 as percentages).
    EXPECT_EQ(context.fields[0].role, 'A');
    // The fallback takes the role of the last record too, and that is empty.
    EXPECT_EQ(context.fields[2].role, '\0');
    EXPECT_EQ(TableContextClose(&context), 0);
}

TEST_F(TableContextTest, LoadsAtMost35Fields) {
    std::vector<std::string> names;
    std::vector<const char*> namePointers, types;
    std::vector<std::vector<const char*>> entries;
    for (int i = 0; i < 40; ++i) names.push_back("F" + std::to_string(i));
    // Pointers are taken only once names is complete: a push_back that moves the strings would
    // leave earlier pointers dangling.
    for (const std::string& n : names) {
        namePointers.push_back(n.c_str());
        types.push_back("S");
        // All 40 fields get an entry, so that a missing one cannot make the open fail.
        entries.push_back({n.c_str(), "", "0", "", "字段"});
    }
    Dictionary(entries);
    Table(namePointers, types);
    TableContext context;
    TableContextInit(&context, kTableTmpTable);
    ASSERT_EQ(TableContextOpen(&context), 0);
    // Fields 0 to 34 are kept and the last five dropped, yet the open still succeeds.
    EXPECT_EQ(context.fieldCount, 35);
    EXPECT_STREQ(context.fields[34].name, "F34");
    TableContextClose(&context);
}

}  // namespace

// The single-item query on tables of its own: the chosen record's fields in
// the panel with their titles, the scrolling, the value texts and the cut at
// the panel's edge.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TableBuilder.h"
#include "TestMachine.h"
#include "query/SingleItemQuery.h"
#include "screen/Keyboard.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace {

using testing_support::AppendRecords;
using testing_support::MakeTable;
using testing_support::ShowsText;
using testing_support::TestMachine;
using testing_support::TextAt;
using testing_support::TextIsAt;

int RowY(int k) { return 72 + 18 * k; }

// WIDE: Explain first, then F01 (the key, A8), F02 D, F03 N, F04 $, F05 S,
// F06 A60 and F07 … F22 (A4): 22 fields shown, more than the 19 rows.
class SingleItemQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        std::snprintf(TableRegistry[kTableEngCh].name, kTableEntrySize, "ENGCH");
        std::snprintf(TableRegistry[kTableTmpTable].name, kTableEntrySize, "WIDE");
        std::snprintf(TableRegistry[kTableRltTable].name, kTableEntrySize, "SMALL");
        MakeTable("ENGCH",
                  {{"FLDNAME", "A24"},
                   {"FLDROLE", "A1"},
                   {"CODETAB", "S"},
                   {"FORMULA", "A6"},
                   {"CHNAME", "A8"}},
                  1);
        std::vector<std::vector<std::string>> dictionary = {{"ExplainX", "E", "0", "", "说明"}};
        testing_support::TableFields fields = {{"ExplainX", "A10"}};
        const char* types[] = {"A8", "D", "N", "$", "S", "A60"};
        for (int i = 1; i <= 22; ++i) {
            names.push_back("F" + std::string(i < 10 ? "0" : "") + std::to_string(i));
            dictionary.push_back({names.back(), "", "0", "", "项" + std::to_string(i)});
        }
        for (int i = 0; i < 22; ++i) fields.push_back({names[i].c_str(), i < 6 ? types[i] : "A4"});
        AppendRecords("ENGCH", dictionary);
        MakeTable("WIDE", fields);
        std::string wide(49, 'a');
        wide += "中文";
        AppendRecords("WIDE", {{"hidden", "K1", "0095-03-07", "1.5", "0.1", "45", wide, "x7"},
                               {"", "K2", "2001-01-02", "3778", "", "", "中", "y7"}});
        MakeTable("SMALL", {{"F01", "A8"}, {"F02", "D"}});
        AppendRecords("SMALL", {{"S1", "1995-06-15"}});
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            auto copy = std::make_unique<platform::Framebuffer>();
            std::copy(tm.screen().data(), tm.screen().data() + platform::kScreenPixels,
                      copy->data());
            screens.push_back(std::move(copy));
            beeps.push_back(Beeps());
            if (query != nullptr) tops.push_back(query->Top());
        };
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }
    int Beeps() const {
        int n = 0;
        for (const auto& tone : tm.tones) n += tone.hertz != 0;
        return n / 8;
    }
    // Runs the query on a table over the keys; false when it failed.
    bool Run(int tableIndex, const char* fieldList, const std::vector<KeyCode>& keys) {
        testing_support::LoadScriptKeys(keys);
        SingleItemQuery q(tableIndex, fieldList);
        query = &q;
        q.Run();
        query = nullptr;
        return !q.Failed();
    }
    std::vector<KeyCode> Choose(const char* key, std::vector<KeyCode> then) {
        std::vector<KeyCode> keys;
        for (const char* c = key; *c != 0; ++c) keys.push_back(static_cast<unsigned char>(*c));
        keys.push_back(kKeyEnter);
        keys.insert(keys.end(), then.begin(), then.end());
        return keys;
    }

    TestMachine tm;
    std::vector<std::string> names;
    SingleItemQuery* query = nullptr;
    std::vector<std::unique_ptr<platform::Framebuffer>> screens;
    std::vector<int> beeps;
    std::vector<int> tops;
    const char keyFields[3] = {2, 3, 0};
};

TEST_F(SingleItemQueryTest, TheChosenRecordShowsEveryFieldButExplainWithItsTitleAndValue) {
    ASSERT_TRUE(Run(kTableTmpTable, keyFields, Choose("K1", {kKeyEsc})));
    ASSERT_EQ(screens.size(), 4u);
    // The dialog's key column is titled by the first field shown.
    EXPECT_TRUE(ShowsText(*screens[0], 152, 109, "项1", 12));
    const platform::Framebuffer& fb = *screens[3];
    struct Row {
        const char* title;
        const char* value;
    };
    const Row rows[] = {{"项1", "K1      "},   {"项2", "1995.03.07"}, {"项3", "1.5       "},
                        {"项4", "0.1       "}, {"项5", "45    "},     {"项7", "x7  "}};
    for (int k : {0, 1, 2, 3, 4, 6}) {
        const Row& row = rows[k == 6 ? 5 : k];
        SCOPED_TRACE(row.title);
        EXPECT_TRUE(ShowsText(fb, 152, RowY(k), row.title, 0));
        EXPECT_EQ(testing_support::BackgroundAt(fb, 152, RowY(k)), 3);
        EXPECT_TRUE(ShowsText(fb, 216, RowY(k), ":", 0));
        EXPECT_TRUE(ShowsText(fb, 232, RowY(k), row.value, 14));
    }
    EXPECT_TRUE(ShowsText(fb, 152, RowY(18), "项19", 0));
    EXPECT_EQ(TextAt(fb, 152, RowY(18) + 18, 4, 0).find("说明"), std::string::npos);
}

TEST_F(SingleItemQueryTest, ValuesWiderThanThePanelAreCutAtItsEdgeBeforeAChineseCharacter) {
    ASSERT_TRUE(Run(kTableTmpTable, keyFields, Choose("K1", {kKeyEsc})));
    const platform::Framebuffer& fb = *screens.back();
    // 50 cells from x 232 to the frame's inner edge at 632: 49 a, and 中
    // would need two, so the 50th cell stays blank.
    EXPECT_TRUE(ShowsText(fb, 232, RowY(5), (std::string(49, 'a') + " ").c_str(), 14));
    // Nothing drawn over the frame: its right edge reads as on a row whose
    // value is short (two rows on, the same shading phase).
    for (int x = 632; x < 640; ++x)
        for (int dy = 0; dy < 18; ++dy)
            EXPECT_EQ(fb.Get(x, RowY(5) + dy), fb.Get(x, RowY(7) + dy)) << x << ", " << dy;
}

TEST_F(SingleItemQueryTest, NumbersAndDatesAsTheyAreShownAndBlanksEmpty) {
    ASSERT_TRUE(Run(kTableTmpTable, keyFields, Choose("K2", {kKeyEsc})));
    const platform::Framebuffer& fb = *screens.back();
    EXPECT_TRUE(ShowsText(fb, 232, RowY(1), "2001.01.02", 14));
    EXPECT_TRUE(ShowsText(fb, 232, RowY(2), "3778      ", 14));
    EXPECT_TRUE(ShowsText(fb, 232, RowY(3), "          ", 14));
    EXPECT_TRUE(ShowsText(fb, 232, RowY(5), "中", 14));
}

TEST_F(SingleItemQueryTest, UpAndDownScrollOneFieldAndBeepAtTheEnds) {
    std::vector<KeyCode> then = {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyUp,
                                 kKeyUp,   kKeyUp,   kKeyUp,   'x',      kKeyEsc};
    ASSERT_TRUE(Run(kTableTmpTable, keyFields, Choose("K1", then)));
    // Keys from index 3 on are read by the panel: tops as each was read.
    const std::vector<int> expected = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0};
    ASSERT_EQ(tops.size(), 13u);
    EXPECT_EQ(std::vector<int>(tops.begin() + 3, tops.end()), expected);
    const std::vector<int> beepsAfter = {0, 0, 0, 1, 1, 1, 1, 2, 2};  // by key 3 + i
    for (std::size_t i = 0; i < beepsAfter.size(); ++i)
        EXPECT_EQ(beeps[4 + i] - beeps[3], beepsAfter[i]) << i;
    EXPECT_TRUE(ShowsText(*screens[6], 152, RowY(0), "项4", 0));
    EXPECT_TRUE(ShowsText(*screens[6], 152, RowY(18), "项22", 0));
}

TEST_F(SingleItemQueryTest, ATableOfFewerFieldsThanRowsBeepsOnEveryDown) {
    const char fields[2] = {1, 0};
    ASSERT_TRUE(Run(kTableRltTable, fields, Choose("S1", {kKeyDown, kKeyDown, kKeyEsc})));
    EXPECT_EQ(Beeps(), 2);
    EXPECT_TRUE(ShowsText(*screens.back(), 232, RowY(1), "1995.06.15", 14));
    EXPECT_FALSE(TextIsAt(*screens.back(), 216, RowY(2), ":", 0));  // two rows only
}

TEST_F(SingleItemQueryTest, EscInTheDialogShowsNothingAndAnUnknownKeyIsRefusedByTheEngine) {
    ASSERT_TRUE(Run(kTableTmpTable, keyFields, {kKeyEsc}));
    EXPECT_EQ(screens.size(), 1u);
    EXPECT_FALSE(TextIsAt(tm.screen(), 152, RowY(0), "项1", 0));

    screens.clear();
    EXPECT_FALSE(Run(kTableTmpTable, keyFields, Choose("NONE", {' '})));
    ASSERT_EQ(screens.size(), 6u);
    EXPECT_TRUE(ShowsText(*screens[5], 184, 350, "错误 ", 12));
    EXPECT_FALSE(TextIsAt(*screens[5], 152, RowY(0), "项1", 0));
}

}  // namespace

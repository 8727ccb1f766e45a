// The record grid on tables of its own: the column layout and its
// horizontal scrolling, the paging keys on 20 records, the cursor bar, the
// beeps at every limit and the lines as drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FormTables.h"
#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TableBuilder.h"
#include "TestMachine.h"
#include "market/RecordGrid.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"

namespace {

using form_tables::kRecs;
using testing_support::BackgroundAt;
using testing_support::TestMachine;
using testing_support::TextIsAt;

// Grid lines: values from y 98, one line every 18 pixels; the first
// column's content at x 156.
int ValueY(int k) { return 98 + 18 * k; }

struct State {
    int top, cursor, firstColumn, visibleColumns, usedWidth;
};

class RecordGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
        form_tables::MakeFormTables();
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            auto copy = std::make_unique<platform::Framebuffer>();
            std::copy(tm.screen().data(), tm.screen().data() + platform::kScreenPixels,
                      copy->data());
            screens.push_back(std::move(copy));
            if (grid != nullptr) {
                states.push_back({static_cast<int>(grid->Top()), static_cast<int>(grid->Cursor()),
                                  grid->FirstColumn(), grid->VisibleColumns(), grid->UsedWidth()});
            }
            beepsBefore.push_back(Beeps());
        };
    }
    void TearDown() override {
        EngineExit();
        TableRegistryReset();
    }
    int Beeps() const {
        int n = 0;
        for (const auto& tone : tm.tones) n += tone.hertz != 0;
        return n;
    }
    void Records(int n) {
        std::vector<std::vector<std::string>> records;
        for (int i = 1; i <= n; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "R%02d", i);
            records.push_back({code, "名", std::to_string(i * 10)});
        }
        testing_support::AppendRecords("RECS", records);
    }
    // Browses the table over the keys (Esc appended).
    void Browse(int tableIndex, std::vector<KeyCode> keys) {
        keys.push_back(kKeyEsc);
        testing_support::LoadScriptKeys(keys);
        GridBrowser browser(tableIndex, 1);
        grid = &browser;
        browser.Run();
        grid = nullptr;
        failed = browser.Failed();
    }
    // Whether key i beeped.
    bool Beeped(std::size_t i) const {
        const int after = i + 1 < beepsBefore.size() ? beepsBefore[i + 1] : Beeps();
        return after > beepsBefore[i];
    }

    TestMachine tm;
    GridBrowser* grid = nullptr;
    bool failed = false;
    std::vector<std::unique_ptr<platform::Framebuffer>> screens;
    std::vector<State> states;
    std::vector<int> beepsBefore;
};

TEST_F(RecordGridTest, PagingOnTwentyRecordsOfSixteenLines) {
    Records(20);
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        int top, cursor;           // after the keys
        std::vector<int> beeping;  // the keys that beep
    };
    const std::vector<bool> none;
    std::vector<KeyCode> down15(15, kKeyDown);
    auto plus = [](std::vector<KeyCode> a, std::vector<KeyCode> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"Down on line 15 scrolls by one", plus(down15, {kKeyDown}), 1, 15, {}},
        {"Down on the last record beeps",
         plus(down15, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown}),
         4,
         15,
         {19}},
        {"PgDn to the last record", {kKeyPgDn}, 16, 3, {}},
        {"PgDn PgDn beeps", {kKeyPgDn, kKeyPgDn}, 16, 3, {1}},
        {"PgDn PgUp back to the top", {kKeyPgDn, kKeyPgUp}, 0, 0, {}},
        {"PgUp Up at the top beep", {kKeyPgUp, kKeyUp}, 0, 0, {0, 1}},
        {"PgUp on the first page goes to line 0", {kKeyDown, kKeyDown, kKeyPgUp}, 0, 0, {}},
        {"Up on line 0 scrolls back", {kKeyPgDn, kKeyUp, kKeyUp, kKeyUp, kKeyUp}, 15, 0, {}},
        {"PgDn past the last page lowers the bar",
         plus(down15, {kKeyDown, kKeyDown, kKeyPgDn}),
         18,
         1,
         {}},
        {"PgDn on the last page goes to the last record", {kKeyPgDn, kKeyUp, kKeyPgDn}, 16, 3, {}},
        {"Space Ins Del beep", {' ', kKeyIns, kKeyDel}, 0, 0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        beepsBefore.clear();
        screens.clear();
        Browse(kRecs, c.keys);
        ASSERT_EQ(states.size(), c.keys.size() + 1);
        EXPECT_EQ(states.back().top, c.top);
        EXPECT_EQ(states.back().cursor, c.cursor);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const bool beeps = std::find(c.beeping.begin(), c.beeping.end(), static_cast<int>(i)) !=
                               c.beeping.end();
            EXPECT_EQ(Beeped(i), beeps) << "key " << i;
        }
    }
}

TEST_F(RecordGridTest, LinesShowRecordsRightAlignedUnderTheHeadingsAndTheBarMarksTheCursorLine) {
    Records(20);
    Browse(kRecs, {kKeyDown, kKeyPgDn});
    const platform::Framebuffer& first = *screens[0];
    EXPECT_TRUE(TextIsAt(first, 156, 80, "编号", 12));
    EXPECT_EQ(BackgroundAt(first, 156, 80), 2);
    EXPECT_TRUE(TextIsAt(first, 156 + 72, 80, "名称", 12));
    // Line 0 under the bar (14 on 1 XOR 4); line 1 plain.
    EXPECT_TRUE(TextIsAt(first, 156, ValueY(0), "     R01", 14 ^ 4));
    EXPECT_TRUE(TextIsAt(first, 156, ValueY(1), "     R02", 14));
    EXPECT_EQ(BackgroundAt(first, 156, ValueY(1)), 1);
    EXPECT_TRUE(TextIsAt(first, 156 + 72, ValueY(1), "      名", 14));
    EXPECT_TRUE(TextIsAt(first, 156 + 144, ValueY(1), "        20", 14));
    // The bar moved down one line.
    EXPECT_TRUE(TextIsAt(*screens[1], 156, ValueY(0), "     R01", 14));
    EXPECT_TRUE(TextIsAt(*screens[1], 156, ValueY(1), "     R02", 14 ^ 4));
    // The last page: R17 … R20, then empty lines; the bar on line 3.
    const platform::Framebuffer& last = *screens[2];
    EXPECT_TRUE(TextIsAt(last, 156, ValueY(0), "     R17", 14));
    EXPECT_TRUE(TextIsAt(last, 156, ValueY(3), "     R20", 14 ^ 4));
    EXPECT_TRUE(TextIsAt(last, 156, ValueY(4), "        ", 14));
    EXPECT_EQ(BackgroundAt(last, 156, ValueY(4)), 1);
    // The bar spans the columns shown: 480 pixels from x 152.
    EXPECT_EQ(BackgroundAt(last, 152 + 480 - 8, ValueY(3)), 1 ^ 4);
    EXPECT_NE(BackgroundAt(last, 152 + 480, ValueY(3)), 1 ^ 4);
    // The heading's fill stays inside the frame: the frame's right edge is as
    // the frame painter leaves it.
    FrameRidge(148, 72, 488, 18 * 16 + 36, 2);
    for (int y = 76; y < 72 + 18 * 16 + 32; ++y)
        for (int x = 632; x < 636; ++x)
            ASSERT_EQ(first.Get(x, y), tm.screen().Get(x, y)) << x << ", " << y;
}

// RECS's twelve columns, 8, 8, 10, 10, 10, 8, 8, 10, 10, 8, 10 and 8 cells
// wide, in 472 pixels.
TEST_F(RecordGridTest, RightDropsColumnsOnTheLeftAndLeftRefillsTheViewTowardsTheLeft) {
    Records(3);
    const std::vector<KeyCode> keys = {kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight,
                                       kKeyRight, kKeyLeft,  kKeyLeft,  kKeyLeft,  kKeyLeft};
    Browse(kRecs, keys);
    ASSERT_EQ(states.size(), keys.size() + 1);
    const std::vector<std::pair<int, int>> expected = {
        {0, 6},                  // CODE … ZONE
        {1, 6},                  // NAME … GOOD
        {3, 5},                  // QTY … SPEC: SPEC needs the room of NAME and PRICE
        {4, 6},                  // AMOUNT … DAYS
        {5, 6},                  // ZONE … SOLD
        {6, 6},                  // GOOD … CHK, the last column
        {6, 6},                  // Right beeps
        {5, 6},                  // Left brings back ZONE
        {4, 6}, {3, 5}, {1, 6},  // PRICE, and NAME fills the room left
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i].firstColumn, expected[i].first);
        EXPECT_EQ(states[i].visibleColumns, expected[i].second);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Beeped(i), i == 5) << "key " << i;
    EXPECT_TRUE(TextIsAt(*screens[1], 156, 80, "名称", 12));
    EXPECT_TRUE(TextIsAt(*screens[5], 156, 80, "商品", 12));
    EXPECT_TRUE(TextIsAt(*screens[5], 156 + 408, 80, "审核", 12));
    EXPECT_EQ(states[2].usedWidth, 408);
}

TEST_F(RecordGridTest, ATableWhoseColumnsAllFitBeepsOnLeftAndRightAndAnEmptyOneOnEveryMove) {
    testing_support::MakeTable("NARROW", {{"CODE", "A7"}, {"NAME", "A8"}});
    form_tables::SetRegistry(kTableNameCard, "NARROW");
    const std::vector<KeyCode> keys = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn};
    Browse(kTableNameCard, keys);
    ASSERT_EQ(states.size(), keys.size() + 1);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(Beeped(i)) << "key " << i;
    EXPECT_EQ(states[0].visibleColumns, 2);
    EXPECT_TRUE(TextIsAt(*screens[0], 156 + 72, 80, "名称", 12));
    EXPECT_FALSE(failed);
}

TEST_F(RecordGridTest, TabRestartsTheLoopWithTheHintAndEscEndsIt) {
    Records(3);
    Browse(kRecs, {kKeyDown, kKeyTab, kKeyDown});
    ASSERT_EQ(states.size(), 4u);
    // Tab keeps the place; the hint comes back with the loop.
    EXPECT_EQ(states[2].cursor, 1);
    EXPECT_EQ(states[3].cursor, 2);
    EXPECT_TRUE(testing_support::ShowsText(*screens[2], 8, 146, "请用↑、↓、←、", 9));
    EXPECT_TRUE(testing_support::ShowsText(*screens[3], 8, 146, "请用↑、↓、←、", 9));
}

TEST_F(RecordGridTest, AMissingTableShowsTheEngineErrorAndEndsTheGrid) {
    form_tables::SetRegistry(kTableManDaily, "NOTHERE");
    Browse(kTableManDaily, {' '});  // the key for the error box
    ASSERT_EQ(screens.size(), 1u);  // the Esc after it is never read
    EXPECT_TRUE(TextIsAt(*screens[0], 184, 350, "错误 ", 12));
    EXPECT_TRUE(failed);
}

}  // namespace

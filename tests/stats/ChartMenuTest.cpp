// The chart menu on the main screen, driven by script keys, on the rows of
// a small statistics of four regions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "TestMachine.h"
#include "platform/Graphics.h"
#include "stats/Charts.h"
#include "ui/MainScreen.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ShowsText;
using Screen = std::vector<std::uint8_t>;

// What stood on the screen when a key was read, and the drawing colour then.
struct Frame {
    KeyCode key;
    Screen screen;
    int colour;
    int At(int x, int y) const { return screen[y * platform::kScreenWidth + x]; }
};

struct Fixture {
    char labels[4][kRowLabelBytes] = {"华北", "华东", "华南", "西南"};
    float current[4] = {40, 30, 20, 10};
    float earlier[4] = {10, 20, 30, 40};
    ChartRows rows{labels, current, earlier, 4, false, "按每月  统计"};
};

class ChartMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        DrawMainScreen();
        before = Take();
        tm.onKey = [this](platform::KeySource, std::uint16_t key) {
            // A menu that does not end on its keys fails the test and gets
            // keys that leave it by either way out.
            ++keysRead;
            if (keysRead >= kKeyLimit) {
                if (keysRead == kKeyLimit) ADD_FAILURE() << "the menu did not end";
                if ((keysRead - kKeyLimit) % 4 == 0)
                    testing_support::LoadScriptKeys({kKeyEsc, kKeyEnd, kKeyEnter});
                return;
            }
            frames.push_back({key, Take(), platform::TheGraphics().GetColour()});
        };
    }

    Screen Take() {
        const std::uint8_t* p = tm.screen().data();
        return Screen(p, p + platform::kScreenPixels);
    }
    void Run(const std::vector<KeyCode>& keys, const ChartRows& rows) {
        testing_support::LoadScriptKeys(keys);
        ChartMenu(rows);
    }
    // The current screen as a framebuffer, for the screen reader.
    const platform::Framebuffer& FrameScreen(const Frame& f) {
        std::memcpy(scratch.data(), f.screen.data(), f.screen.size());
        return scratch;
    }
    // True when the work area of the frame is the empty panel of the main screen.
    bool WorkAreaEmpty(const Frame& f) const {
        for (int y = 50; y < 420; ++y)
            for (int x = 144; x < 640; ++x)
                if (f.At(x, y) != before[y * platform::kScreenWidth + x]) return false;
        return true;
    }
    testing::AssertionResult ScreenIsBefore() {
        const Screen now = Take();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != before[i])
                return testing::AssertionFailure() << "pixel (" << i % platform::kScreenWidth
                                                   << ", " << i / platform::kScreenWidth << ") is "
                                                   << int(now[i]) << ", was " << int(before[i]);
        return testing::AssertionSuccess();
    }
    // The list row r shows its entry, highlighted (14 on 2) or not (0 on 7).
    testing::AssertionResult ListRow(const Frame& f, int r, const char* text, bool highlighted) {
        const platform::Framebuffer& fb = FrameScreen(f);
        const int y = 210 + 18 * r;
        const int fg = highlighted ? 14 : 0, bg = highlighted ? 2 : 7;
        if (!ShowsText(fb, 32, y, text, fg)) return ShowsText(fb, 32, y, text, fg);
        if (BackgroundAt(fb, 32, y) != bg || BackgroundAt(fb, 24, y) != bg)
            return testing::AssertionFailure() << "row " << r << " not on " << bg;
        return testing::AssertionSuccess();
    }
    static int PieX(double degrees, double distance, int cx) {
        return static_cast<int>(std::lround(cx + distance * std::cos(degrees * M_PI / 180)));
    }
    static int PieY(double degrees, double distance, int cy) {
        return static_cast<int>(std::lround(cy - distance * std::sin(degrees * M_PI / 180)));
    }

    static constexpr std::size_t kKeyLimit = 40;
    testing_support::TestMachine tm;
    Screen before;
    std::vector<Frame> frames;
    std::size_t keysRead = 0;
    platform::Framebuffer scratch;
};

TEST_F(ChartMenuTest, EachChoiceClearsTheChartAreaAndDrawsItsChart) {
    Fixture f;
    Run({kKeyEnter, kKeyDown, kKeyEnter, kKeyDown, kKeyEnter, kKeyEsc}, f.rows);
    ASSERT_EQ(frames.size(), 6u);

    // The menu at (8, 180): the list with "馅饼图  " highlighted, the prompt
    // below it, and the work area still empty.
    const Frame& menu = frames[0];
    EXPECT_TRUE(ListRow(menu, 0, "馅饼图  ", true));
    EXPECT_TRUE(ListRow(menu, 1, "折线图  ", false));
    EXPECT_TRUE(ListRow(menu, 2, "直方图  ", false));
    EXPECT_TRUE(ListRow(menu, 3, "退    出", false));
    EXPECT_TRUE(ShowsText(FrameScreen(menu), 16, 368, "请输入您的选择", 14));
    EXPECT_EQ(BackgroundAt(FrameScreen(menu), 16, 368), 12);
    EXPECT_EQ(menu.At(12, 388), 12);  // the menu window's colour
    EXPECT_EQ(menu.At(140, 300), 0);  // its shadow
    EXPECT_EQ(menu.At(20, 400), 0);
    EXPECT_TRUE(WorkAreaEmpty(menu));

    // The pie: the first row pulled out around (330, 235), the legend.
    const Frame& pie = frames[1];
    EXPECT_EQ(pie.At(PieX(72, 98, 330), PieY(72, 98, 235)), 8);
    EXPECT_TRUE(ShowsText(FrameScreen(pie), 568, 58, "华北", 12));
    EXPECT_TRUE(ShowsText(FrameScreen(pie), 374, 120, "40%", 12));
    EXPECT_EQ(pie.colour, 15);
    // It stays while the menu moves on to "折线图  ".
    const Frame& stays = frames[2];
    EXPECT_TRUE(ListRow(stays, 0, "馅饼图  ", false));
    EXPECT_TRUE(ListRow(stays, 1, "折线图  ", true));
    EXPECT_EQ(stays.At(PieX(72, 98, 330), PieY(72, 98, 235)), 8);

    // The line chart on a cleared area: nothing of the pie is left.
    const Frame& line = frames[3];
    EXPECT_EQ(line.At(PieX(72, 98, 330), PieY(72, 98, 235)), 7);
    EXPECT_EQ(line.At(PieX(200, 60, 320), PieY(200, 60, 240)), 7);
    EXPECT_EQ(line.At(568, 64), 7);
    EXPECT_EQ(line.At(208, 200), 3);
    EXPECT_EQ(line.At(208, 362 - 236), 9);  // 40 on a scale of 59 pixels to 10
    EXPECT_TRUE(ShowsText(FrameScreen(line), 176, 374, "华北", 12));
    EXPECT_EQ(line.colour, 15);

    // The bar chart on a cleared area: no line left over.
    const Frame& bar = frames[5];
    EXPECT_EQ(bar.At(220, 300), 8);
    EXPECT_EQ(bar.At(320, 320), 9);
    EXPECT_NE(bar.At(208, 362 - 236), 9);
    EXPECT_TRUE(ShowsText(FrameScreen(bar), 212, 374, "华北", 12));
    EXPECT_EQ(bar.colour, 15);

    // Esc: the menu is gone and the work area is the empty panel again.
    EXPECT_TRUE(ScreenIsBefore());
    EXPECT_EQ(platform::TheGraphics().GetColour(), 15);
}

TEST_F(ChartMenuTest, ComparisonPieShowsTheEarlierSumsAfterOneKey) {
    Fixture f;
    f.rows.compares = true;
    // The Down after Enter is the key the pie waits for: it does not move
    // the list.
    Run({kKeyEnter, kKeyDown, kKeyEsc}, f.rows);
    ASSERT_EQ(frames.size(), 3u);

    const Frame& currentPie = frames[1];
    EXPECT_TRUE(ShowsText(FrameScreen(currentPie), 168, 58, "本月  统计", 14));
    EXPECT_EQ(BackgroundAt(FrameScreen(currentPie), 168, 58), 7);
    EXPECT_TRUE(ShowsText(FrameScreen(currentPie), 374, 120, "40%", 12));
    EXPECT_EQ(currentPie.At(PieX(72, 98, 330), PieY(72, 98, 235)), 8);

    // The earlier pie on a cleared area: row 0 has 10% of it now, from 0 to
    // 36 degrees, and row 1 lies where row 0 was.
    const Frame& earlierPie = frames[2];
    EXPECT_TRUE(ShowsText(FrameScreen(earlierPie), 168, 58, "上月  统计", 14));
    EXPECT_TRUE(ShowsText(FrameScreen(earlierPie), 439, 185, "10%", 12));
    EXPECT_EQ(earlierPie.At(PieX(72, 98, 330), PieY(72, 98, 235)), 7);
    EXPECT_EQ(earlierPie.At(PieX(18, 98, 330), PieY(18, 98, 235)), 8);
    EXPECT_TRUE(ListRow(earlierPie, 0, "馅饼图  ", true));
    EXPECT_EQ(earlierPie.colour, 15);

    EXPECT_TRUE(ScreenIsBefore());
}

TEST_F(ChartMenuTest, ComparisonLineAndBarChartsShowBothRangesWithTheirLegends) {
    Fixture f;
    f.rows.compares = true;
    Run({kKeyDown, kKeyEnter, kKeyDown, kKeyEnter, kKeyEsc}, f.rows);
    ASSERT_EQ(frames.size(), 5u);

    const Frame& line = frames[2];
    for (int x = 512; x <= 528; ++x) {
        EXPECT_EQ(line.At(x, 68), 9) << x;
        EXPECT_EQ(line.At(x, 86), 10) << x;
    }
    EXPECT_TRUE(ShowsText(FrameScreen(line), 536, 58, "本月  统计", 12));
    EXPECT_TRUE(ShowsText(FrameScreen(line), 536, 76, "上月  统计", 12));
    EXPECT_EQ(line.At(208, 362 - 236), 9);
    EXPECT_EQ(line.At(208, 362 - 59), 10);
    EXPECT_EQ(line.colour, 15);

    const Frame& bar = frames[4];
    EXPECT_EQ(bar.At(219, 361), 9);   // current, 33 pixels wide
    EXPECT_EQ(bar.At(269, 361), 10);  // earlier, half a column on
    EXPECT_EQ(bar.At(250, 361), 7);
    EXPECT_EQ(bar.At(520, 60), 9);  // the legend squares
    EXPECT_EQ(bar.At(520, 80), 10);
    EXPECT_EQ(bar.At(208, 362 - 59), 3);  // the earlier line is gone
    EXPECT_EQ(bar.colour, 15);

    EXPECT_TRUE(ScreenIsBefore());
}

TEST_F(ChartMenuTest, LeavingByTheLastEntryOrEscGivesBackTheScreen) {
    Fixture f;
    Run({kKeyDown, kKeyDown, kKeyDown, kKeyEnter, 'x'}, f.rows);
    EXPECT_EQ(frames.size(), 4u);  // the 'x' is left unread
    EXPECT_TRUE(ListRow(frames[3], 3, "退    出", true));
    EXPECT_TRUE(ScreenIsBefore());

    frames.clear();
    keysRead = 0;
    Run({kKeyEsc}, f.rows);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_TRUE(ScreenIsBefore());
}

TEST_F(ChartMenuTest, F1ShowsTheChartsHelpTopic) {
    std::string help;
    for (int i = 0; i < 200; ++i) help += "line" + std::to_string(i) + "\r\n";
    tm.WriteFile("SWHELP.DOC", help);
    Fixture f;
    Run({kKeyF1, kKeyEsc}, f.rows);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].key, 0x011B);  // the live Esc that closes the help
    // Topic 14 begins at line 108 of the help file.
    EXPECT_TRUE(ShowsText(FrameScreen(frames[1]), 32, 214, "line108", 10));
    EXPECT_TRUE(ListRow(frames[2], 0, "馅饼图  ", true));
    EXPECT_TRUE(ScreenIsBefore());
}

TEST_F(ChartMenuTest, ARunWithoutRowsDrawsEmptyChartsAndLeavesCleanly) {
    Fixture f;
    f.rows.rowCount = 0;
    f.rows.labels = nullptr;
    f.rows.periodName = "";
    Run({kKeyEnter, kKeyDown, kKeyEnter, kKeyDown, kKeyEnter, kKeyEsc}, f.rows);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1].At(320, 240), 7);  // no pie
    EXPECT_EQ(frames[3].At(208, 200), 3);  // the axes only
    EXPECT_EQ(frames[5].At(208, 200), 3);
    EXPECT_TRUE(ScreenIsBefore());
}

}  // namespace

// The menu loop of the real menu tree, driven by script keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "ScreenReader.h"
#include "ScriptKeys.h"
#include "market/MarketModule.h"
#include "market/Startup.h"
#include "screen/Keyboard.h"
#include "screen/SaveHeap.h"
#include "screen/Screen.h"
#include "ui/Menu.h"

namespace {

using testing_support::TestMachine;
using Screen = std::vector<std::uint8_t>;

struct TooManyKeys {};

// Bar entry k's label cell and pull-down p's first label cell (window origin + 8).
constexpr int kBarLabelY = 30;
int BarLabelX(int k) { return 12 + 112 * k; }
int PullDownX(int p) { return 112 * p + 8; }
constexpr int kPullDownLabelY = 54;

class MenuLoop : public ::testing::Test {
protected:
    void SetUp() override {
        tm.InstallDot();
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            const std::uint8_t* data = tm.screen().data();
            screens.emplace_back(data, data + platform::kScreenPixels);
            if (screens.size() > 200) throw TooManyKeys{};
        };
        tree = MenuTreeBuild();
    }
    void TearDown() override { MenuTreeDelete(tree); }

    // Runs the loop over the keys; the loop must end by itself.
    void Run(const std::vector<KeyCode>& keys) {
        testing_support::LoadScriptKeys(keys);
        MenuStack* stack = MenuStackCreate(MenuTreeBar(tree));
        try {
            MenuRun(stack);
        } catch (TooManyKeys&) {
            ADD_FAILURE() << "the menu loop did not end";
        }
        delete stack;
    }

    static int Pixel(const Screen& s, int x, int y) { return s[y * platform::kScreenWidth + x]; }
    // Which bar entry is highlighted (label background 2) on a screen, -1 if none.
    static int HighlightedBarEntry(const Screen& s) {
        int found = -1;
        for (int k = 0; k < 5; ++k) {
            if (Pixel(s, BarLabelX(k), kBarLabelY) == 2) {
                if (found != -1) return -2;
                found = k;
            }
        }
        return found;
    }
    static bool PullDownOpen(const Screen& s, int p) {
        int bg = Pixel(s, PullDownX(p), kPullDownLabelY);
        return bg == 2 || bg == 7;
    }

    // Draws what the status line should show into a copy of the screen and
    // compares the status-line row.
    bool StatusLineShows(const Screen& s, const char* description) {
        Screen saved(tm.screen().data(), tm.screen().data() + platform::kScreenPixels);
        ShowStatusLine(description);
        bool same = true;
        for (int y = 426; y < 442 && same; ++y)
            for (int x = 8; x < 8 + 70 * 8; ++x)
                if (tm.screen().Get(x, y) != Pixel(s, x, y)) {
                    same = false;
                    break;
                }
        std::memcpy(tm.screen().data(), saved.data(), saved.size());
        return same;
    }

    TestMachine tm;
    MenuTree* tree = nullptr;
    std::vector<Screen> screens;
};

TEST_F(MenuLoop, RightFromTheLastBarEntryWrapsToTheFirst) {
    Run({kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyEsc});
    ASSERT_EQ(screens.size(), 6u);
    EXPECT_EQ(HighlightedBarEntry(screens[0]), 0);
    EXPECT_EQ(HighlightedBarEntry(screens[4]), 4);
    EXPECT_EQ(HighlightedBarEntry(screens[5]), 0);
    EXPECT_TRUE(StatusLineShows(screens[5], "  市场商品信息的添加、修改、删除操作"));
}

TEST_F(MenuLoop, LeftFromTheFirstPullDownOpensTheLast) {
    Run({kKeyEnter, kKeyLeft, kKeyEsc, kKeyEsc});
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_TRUE(PullDownOpen(screens[1], 0));
    EXPECT_FALSE(PullDownOpen(screens[2], 0));
    EXPECT_TRUE(PullDownOpen(screens[2], 4));
    EXPECT_EQ(HighlightedBarEntry(screens[2]), 4);
    // The pull-down gave back the black screen it covered.
    EXPECT_EQ(Pixel(screens[2], PullDownX(0), kPullDownLabelY), 0);
}

TEST_F(MenuLoop, RightFromAPullDownOpensTheNextOne) {
    Run({'1', kKeyRight, kKeyEsc, kKeyEsc});
    EXPECT_TRUE(PullDownOpen(screens[1], 0));
    EXPECT_TRUE(PullDownOpen(screens[2], 1));
    EXPECT_FALSE(PullDownOpen(screens[2], 0));
    EXPECT_EQ(HighlightedBarEntry(screens[2]), 1);
}

TEST_F(MenuLoop, UpFromTheFirstPullDownEntryHighlightsTheLast) {
    Run({'5', kKeyUp, kKeyEsc, kKeyEsc});
    // Pull-down 5 has four entries; the last one is at y = 54 in its window.
    EXPECT_EQ(Pixel(screens[1], PullDownX(4), kPullDownLabelY), 2);
    EXPECT_EQ(Pixel(screens[2], PullDownX(4), kPullDownLabelY), 7);
    EXPECT_EQ(Pixel(screens[2], PullDownX(4), kPullDownLabelY + 54), 2);
    EXPECT_TRUE(StatusLineShows(screens[2], "  退出市场信息管理，返回到上一级主菜单"));
}

TEST_F(MenuLoop, DigitThatNoEntryUsesIsIgnored) {
    Run({'7', '0', kKeyEsc});
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_EQ(screens[1], screens[2]);
}

TEST_F(MenuLoop, EscInAPullDownClosesItAndShowsTheBarDescription) {
    Run({'2', kKeyEsc, kKeyEsc});
    EXPECT_TRUE(PullDownOpen(screens[1], 1));
    EXPECT_TRUE(StatusLineShows(screens[1], "  根据指定的单一条件对市场信息进行查询"));
    EXPECT_FALSE(PullDownOpen(screens[2], 1));
    EXPECT_TRUE(StatusLineShows(screens[2], "  市场商品信息的条件查询、万能查询"));
}

TEST_F(MenuLoop, EscOnTheBarEndsTheLoop) {
    Run({kKeyEsc, kKeyEnter, kKeyEnter});
    EXPECT_EQ(screens.size(), 1u);
}

TEST_F(MenuLoop, QuitEntryEndsTheLoop) {
    Run({'5', '4', kKeyEsc});
    EXPECT_EQ(screens.size(), 2u);
}

TEST_F(MenuLoop, ActionMarksShowWhileTheCalendarRuns) {
    Screen during;
    CursorSet(3, 4, 16);
    int shapeBefore = CursorGetShape();
    int positionBefore = CursorGetPosition();
    tm.onRun = [&](const std::string& program) {
        EXPECT_EQ(program, "calendar.com");
        during.assign(tm.screen().data(), tm.screen().data() + platform::kScreenPixels);
        return true;
    };
    Run({'5', '1', kKeyEsc});
    ASSERT_EQ(screens.size(), 3u);
    ASSERT_FALSE(during.empty());
    // The pull-down is already closed while the action runs; the calendar
    // window (120, 118) is open.
    EXPECT_FALSE(PullDownOpen(during, 4));
    EXPECT_EQ(Pixel(during, 124 + 4, 118 + 4), 3);

    // Reference drawing of the marks, compared with what the action saw.
    Screen saved(tm.screen().data(), tm.screen().data() + platform::kScreenPixels);
    DrawTextField(8, 80, "★", 12, 7, 2);
    DrawTextField(24, 80, "附加功能", 9, 7, 14);
    DrawTextField(24, 96, "●", 12, 7, 2);
    DrawTextField(40, 96, "日        历", 9, 7, 12);
    for (int y = 80; y < 112; ++y)
        for (int x = 8; x < 40 + 96; ++x)
            ASSERT_EQ(tm.screen().Get(x, y), Pixel(during, x, y)) << "at " << x << "," << y;
    std::memcpy(tm.screen().data(), saved.data(), saved.size());

    // After the action the marks' labels are blank again, the screen under
    // the calendar window is back and so is the cursor.
    EXPECT_EQ(Pixel(screens[2], 124 + 4, 118 + 4), 0);
    EXPECT_EQ(CursorGetShape(), shapeBefore);
    EXPECT_EQ(CursorGetPosition(), positionBefore);
    for (int x = 24; x < 24 + 14 * 8; ++x) EXPECT_EQ(Pixel(screens[2], x, 88), 7);
}

TEST_F(MenuLoop, ActionWhoseModuleCannotBeAllocatedShowsError140AndStays) {
    marketAllocationFails = true;
    Run({'1', '1', kKeyEnter, kKeyRight, kKeyEsc});
    marketAllocationFails = false;
    ASSERT_EQ(screens.size(), 5u);
    // The third key is the one the error box waits for.
    platform::Framebuffer box;
    std::memcpy(box.data(), screens[2].data(), screens[2].size());
    EXPECT_TRUE(testing_support::ShowsText(box, 184, 350, "错误 ", 12));
    EXPECT_TRUE(testing_support::ShowsText(box, 224, 350, "140", 12));
    EXPECT_TRUE(testing_support::ShowsText(box, 280, 350, "内存空间分配错误", 12));
    // Then the loop goes on on the bar: Right moves to the second entry.
    EXPECT_EQ(HighlightedBarEntry(screens[4]), 1);
}

}  // namespace

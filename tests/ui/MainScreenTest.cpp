// The main screen's panels and the hint panel.
#include <gtest/gtest.h>

#include <string>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "UiTestHelpers.h"
#include "screen/Window.h"
#include "ui/MainScreen.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;
using ui_test::FillPattern;
using ui_test::Snapshot;
using ui_test::TakeSnapshot;

// Draws over a patterned screen and checks both the pixels that must change and those that must
// stay. The layout test compares DrawMainScreen with panels framed one at a time, and the hint
// test compares ShowHint with the text cells it may touch. The pattern is filled in again before
// each new drawing to be compared, since remains of an earlier one could hide a pixel that was
// wrongly drawn or left out.
class MainScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        FillPattern(tm.screen());
    }
    testing_support::TestMachine tm;
};

struct Panel {
    const char* name;
    int x, y, width, height;
};
// The panels tile the top 450 rows without gaps: 50 + 370 + 30 rows, with 70 + 300 = 370 in the
// left column and 144 + 496 = 640 across.
constexpr Panel kPanels[] = {
    {"title area", 0, 0, 640, 50},     {"work area", 144, 50, 496, 370},
    {"system status", 0, 50, 144, 70}, {"hints", 0, 120, 144, 300},
    {"status line", 0, 420, 640, 30},
};

TEST_F(MainScreenTest, PanelsAreRaisedFramesInGreyAndLeaveTheBottomAlone) {
    const Snapshot pattern = TakeSnapshot(tm.screen());
    DrawMainScreen();
    const Snapshot drawn = TakeSnapshot(tm.screen());

    // Each panel on its own over the pattern: its border ring must be what
    // the main screen has there.
    for (const Panel& p : kPanels) {
        SCOPED_TRACE(p.name);
        FillPattern(tm.screen());
        // The expected border comes from FrameRaised alone on a fresh pattern, so a neighbour
        // drawn over this panel's edge on the main screen shows up as mismatches.
        FrameRaised(p.x, p.y, p.width, p.height, 7);
        int mismatches = 0;
        for (int y = p.y; y < p.y + p.height; ++y)
            for (int x = p.x; x < p.x + p.width; ++x) {
                const bool border =
                    x < p.x + 4 || x >= p.x + p.width - 4 || y < p.y + 4 || y >= p.y + p.height - 4;
                if (border && tm.screen().Get(x, y) != drawn[y * platform::kScreenWidth + x])
                    ++mismatches;
            }
        EXPECT_EQ(0, mismatches);
        EXPECT_EQ(7, drawn[(p.y + p.height / 2) * platform::kScreenWidth + p.x + p.width / 2]);
    }
    // The lowest panel ends at 420 + 30 = 450, so the rows from there on must still hold the
    // pattern.
    for (int y = 450; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            ASSERT_EQ(pattern[y * platform::kScreenWidth + x],
                      drawn[y * platform::kScreenWidth + x])
                << "(" << x << ", " << y << ")";
}

TEST_F(MainScreenTest, CaptionsStandInBlackOnGreyFields) {
    DrawMainScreen();
    EXPECT_TRUE(ShowsText(tm.screen(), 32, 62, "系统状态", 0));
    EXPECT_TRUE(ShowsText(tm.screen(), 32, 128, "提示信息", 0));
    EXPECT_EQ(7, BackgroundAt(tm.screen(), 32, 62));
    EXPECT_EQ(7, BackgroundAt(tm.screen(), 32 + 7 * 8, 128));
}

TEST_F(MainScreenTest, HintIsShownInSixteenByteLinesPaddedWithBlanks) {
    const std::string blank(16, ' ');
    std::string full;
    for (int i = 0; i < 14; ++i) full += "请输入您的选择，";
    std::vector<std::string> fullLines(14, "请输入您的选择，");
    fullLines.push_back(blank);
    struct Case {
        std::string text;
        std::vector<std::string> lines;  // 16 cells each
    };
    // A length that is a multiple of 16 gets one more, blank line: 0 bytes give 1 line, 16 give 2
    // and 224 give 15. The arrow text breaks after En because seven two-byte characters and two
    // letters fill 16 bytes.
    const Case cases[] = {
        {"", {blank}},
        {"请输入您的选择，Esc ", {"请输入您的选择，", "Esc" + std::string(13, ' ')}},
        {"Enter 键完成", {"Enter 键完成    "}},
        {"↑、↓键移动，Enter 键完成，Esc 退出",
         {"↑、↓键移动，En", "ter 键完成，Esc ", "退出" + std::string(12, ' ')}},
        {"请输入您的选择，", {"请输入您的选择，", blank}},
        {std::string(224, ' '), std::vector<std::string>(15, blank)},
        {full, fullLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes");
        FillPattern(tm.screen());
        const Snapshot pattern = TakeSnapshot(tm.screen());
        ShowHint(c.text.c_str());
        const int lines = static_cast<int>(c.text.size() / 16 + 1);
        ASSERT_EQ(c.lines.size(), static_cast<std::size_t>(lines));
        for (int k = 0; k < lines; ++k) {
            // Lines are 16 pixels high and 18 apart. The fifteenth starts at 146 + 18 * 14 = 398
            // and ends above row 414, still inside the hint panel.
            const int y = 146 + 18 * k;
            EXPECT_EQ(c.lines[k], TextAt(tm.screen(), 8, y, 16, 9)) << k;
            for (int cell = 0; cell < 16; ++cell)
                EXPECT_EQ(7, BackgroundAt(tm.screen(), 8 + 8 * cell, y)) << k;
        }
        // Nothing beyond the last line and the panel's left and right margins.
        const int end = 146 + 18 * (lines - 1) + 16;
        int changed = 0;
        for (int y = 0; y < platform::kScreenHeight; ++y)
            for (int x = 0; x < platform::kScreenWidth; ++x) {
                // The two pixel rows between lines count as outside, as does all below the last
                // line, so a short hint does not clear the rest of a longer one. Testing y >= 146
                // first keeps the remainder from being taken of a negative number.
                const bool inLines =
                    x >= 8 && x < 136 && y >= 146 && y < end && (y - 146) % 18 < 16;
                if (!inLines && tm.screen().Get(x, y) != pattern[y * platform::kScreenWidth + x])
                    ++changed;
            }
        EXPECT_EQ(0, changed);
    }
}

}  // namespace

// Lines, rectangles, raster operations and shaded lines on the framebuffer.
#include <gtest/gtest.h>

#include "PixelCheck.h"
#include "TestMachine.h"
#include "screen/Screen.h"

namespace {

using pixel_check::Screen;

// Drawing calls are checked by reading pixels back from the framebuffer. The solid line and
// rectangle tests clear to one colour, draw in another and scan the whole screen, so a missing
// pixel and a stray one both fail. The raster test sets up its own old colours in a row, and the
// shaded tests work out each pixel from its position. SetUp clears once for each test, so loops
// clear again before the cases that need it.
constexpr int kBackground = 1;
constexpr int kInk = 14;

class ScreenTest : public testing::Test {
  protected:
    void SetUp() override { Screen().Clear(kBackground); }

    // Every pixel is ink inside [x0, x1) x [y0, y1) and background elsewhere.
    testing::AssertionResult OnlyInked(int x0, int y0, int x1, int y1) {
        // With an empty span such as (0, 0, 0, 0) no pixel counts as inside, so the same scan
        // proves that nothing was drawn.
        for (int y = 0; y < platform::kScreenHeight; ++y)
            for (int x = 0; x < platform::kScreenWidth; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                const int want = inside ? kInk : kBackground;
                if (Screen().Get(x, y) != want)
                    return testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << int(Screen().Get(x, y))
                           << ", expected " << want;
            }
        return testing::AssertionSuccess();
    }

    testing_support::TestMachine tm;
};

struct LineCase {
    int x, y, width;
    int x0, x1;  // inked columns [x0, x1) on row y; x0 == x1: nothing
};

TEST_F(ScreenTest, HorizontalLineCoversItsSpanAndClipsAsUnsigned) {
    // Coordinates count modulo 65536: 65536 + 3 is column 3, and -1 becomes 65535, far past the
    // right edge, so that line vanishes instead of keeping its columns 0 to 8. Only the right end
    // is cut: 636 with width 10 inks 636 to 639. A width of 0 or less draws nothing.
    const LineCase cases[] = {
        {10, 5, 4, 10, 14}, {0, 479, 640, 0, 640}, {636, 7, 10, 636, 640},  {639, 0, 1, 639, 640},
        {5, 5, 0, 0, 0},    {5, 5, -3, 0, 0},      {-1, 5, 10, 0, 0},       {640, 5, 10, 0, 0},
        {5, 480, 10, 0, 0}, {5, -1, 10, 0, 0},     {65536 + 3, 2, 2, 3, 5},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "DrawHLine(" << c.x << ", " << c.y << ", " << c.width << ")");
        Screen().Clear(kBackground);
        DrawHLine(c.x, c.y, c.width, kInk);
        if (c.x0 == c.x1)
            EXPECT_TRUE(OnlyInked(0, 0, 0, 0));
        else
            EXPECT_TRUE(OnlyInked(c.x0, c.y & 0xFFFF, c.x1, (c.y & 0xFFFF) + 1));
    }
}

TEST_F(ScreenTest, FillRectDrawsEveryRowThatStartsOnScreen) {
    // Each row is a line of its own. From y = -2 with height 4, rows -2 and -1 are lost and rows 0
    // and 1 drawn; from x = -1 every row is lost, though 19 of its 20 columns would be on screen.
    struct Case {
        int x, y, width, height;
        int x0, y0, x1, y1;
    } const cases[] = {
        {3, 4, 5, 6, 3, 4, 8, 10},
        {3, 4, 5, 0, 0, 0, 0, 0},
        {3, 4, 0, 6, 0, 0, 0, 0},
        // Rows above the screen are skipped one by one, the rest drawn.
        {2, -2, 3, 4, 2, 0, 5, 2},
        {630, 475, 20, 20, 630, 475, 640, 480},
        // A line starting left of the screen is dropped whole, not clipped.
        {-1, 10, 20, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FillRect(" << c.x << ", " << c.y << ", " << c.width
                                        << ", " << c.height << ")");
        Screen().Clear(kBackground);
        FillRect(c.x, c.y, c.width, c.height, kInk);
        EXPECT_TRUE(OnlyInked(c.x0, c.y0, c.x1, c.y1));
    }
}

TEST_F(ScreenTest, FillRectRopCombinesEveryColourPairAndResetsToReplace) {
    // Only the low two bits of rop choose the operation, so 4 to 7 must act like 0 to 3.
    for (int rop = 0; rop < 8; ++rop) {
        for (int colour = 0; colour < 16; ++colour) {
            // Pixel x of row 0 holds colour x, so one fill 16 wide meets all the old colours.
            // Colour 6 over 12 gives 4 with and, 14 with or, 10 with xor.
            for (int old = 0; old < 16; ++old) Screen().Set(old, 0, old);
            FillRectRop(0, 0, 16, 1, colour, rop);
            for (int old = 0; old < 16; ++old) {
                int want = colour;
                if ((rop & 3) == 1) want = old & colour;
                if ((rop & 3) == 2) want = old | colour;
                if ((rop & 3) == 3) want = old ^ colour;
                ASSERT_EQ(Screen().Get(old, 0), want)
                    << "rop " << rop << ", colour " << colour << " over " << old;
            }
        }
    }
    // The operation is over: plain drawing replaces again.
    Screen().Set(0, 1, 5);
    // The xor fill is aimed at another pixel, to test only what it leaves behind: a lasting xor
    // would turn the 5 at (0, 1) into 5 ^ 3 = 6, not 3.
    FillRectRop(0, 2, 1, 1, 3, kRopXor);
    DrawHLine(0, 1, 1, 3);
    EXPECT_EQ(Screen().Get(0, 1), 3);
}

TEST_F(ScreenTest, ShadedLinesFollowOneCheckerboard) {
    // A pixel takes the shade colour where x + y is even and the line colour where it is odd,
    // wherever the line starts. Lines that meet or lie side by side therefore fit into one
    // pattern.
    const int kShadeColour[4] = {0, 8, 7, 15};
    for (int shade = 0; shade < 4; ++shade) {
        SCOPED_TRACE(testing::Message() << "shade " << shade);
        Screen().Clear(kBackground);
        DrawShadedHLine(0, 0, 6, 4, shade);  // starts with the shade colour
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Screen().Get(x, 0), x % 2 ? 4 : kShadeColour[shade]);
        Screen().Clear(kBackground);
        DrawShadedHLine(1, 0, 5, 4, shade);  // starts with the line colour
        for (int x = 1; x < 6; ++x) EXPECT_EQ(Screen().Get(x, 0), x % 2 ? 4 : kShadeColour[shade]);
        EXPECT_EQ(Screen().Get(0, 0), kBackground);
        EXPECT_EQ(Screen().Get(6, 0), kBackground);
        DrawShadedHLine(2, 3, 3, 4, shade);  // (2, 3): odd, line colour first
        for (int x = 2; x < 5; ++x) EXPECT_EQ(Screen().Get(x, 3), x % 2 ? kShadeColour[shade] : 4);
        DrawShadedVLine(10, 0, 6, 4, shade);  // (10, 0): even, shade
        DrawShadedVLine(11, 1, 5, 4, shade);  // (11, 1): even, shade
        DrawShadedVLine(13, 0, 4, 4, shade);  // (13, 0): odd, line
        // The columns start on different rows but obey the same parity: (10, 0) and (11, 1) have
        // even sums and show the shade, (13, 0) is odd and shows the line colour.
        for (int y = 0; y < 6; ++y) EXPECT_EQ(Screen().Get(10, y), y % 2 ? 4 : kShadeColour[shade]);
        for (int y = 1; y < 6; ++y) EXPECT_EQ(Screen().Get(11, y), y % 2 ? kShadeColour[shade] : 4);
        for (int y = 0; y < 4; ++y) EXPECT_EQ(Screen().Get(13, y), y % 2 ? kShadeColour[shade] : 4);
        EXPECT_EQ(Screen().Get(10, 6), kBackground);
        EXPECT_EQ(Screen().Get(13, 4), kBackground);
    }
}

TEST_F(ScreenTest, ShadedLinesClipAtTheScreenEdges) {
    DrawShadedHLine(636, 0, 10, kInk, 3);
    for (int x = 636; x < 640; ++x) EXPECT_EQ(Screen().Get(x, 0), x % 2 ? kInk : 15) << x;
    // Pixel (0, 1) follows (639, 0) in the framebuffer, so it is the first one an uncut line would
    // reach.
    EXPECT_EQ(Screen().Get(0, 1), kBackground);  // nothing wraps to the next row

    Screen().Clear(kBackground);
    DrawShadedVLine(5, 476, 10, kInk, 3);
    // The line starts at 5 + 476 = 481, an odd sum, so its first pixel is ink and the odd rows get
    // the shade.
    for (int y = 476; y < 480; ++y) EXPECT_EQ(Screen().Get(5, y), y % 2 ? 15 : kInk) << y;
    for (int y = 0; y < 476; ++y) ASSERT_EQ(Screen().Get(5, y), kBackground) << y;

    // Off-screen or empty lines draw nothing at all.
    const pixel_check::Snapshot before = pixel_check::Take();
    // A negative start loses the whole line: -2 with length 10 would otherwise reach columns 0 to
    // 7, and the vertical one from -3 would reach rows 0 to 6.
    DrawShadedHLine(-2, 5, 10, kInk, 3);
    DrawShadedHLine(5, -1, 10, kInk, 3);
    DrawShadedHLine(5, 480, 10, kInk, 3);
    DrawShadedHLine(5, 5, 0, kInk, 3);
    DrawShadedVLine(640, 5, 10, kInk, 3);
    DrawShadedVLine(5, -3, 10, kInk, 3);
    DrawShadedVLine(-1, 5, 10, kInk, 3);
    DrawShadedVLine(5, 5, 0, kInk, 3);
    EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take()));
}

}  // namespace

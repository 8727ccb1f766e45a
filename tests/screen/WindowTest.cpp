// Windows: frames, shadows, saving and giving back the screen, window text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PixelCheck.h"
#include "TestMachine.h"
#include "screen/Screen.h"
#include "screen/Window.h"

namespace {

using pixel_check::Screen;
using pixel_check::Snapshot;

// Checks windows by opening them on the test machine's screen and comparing pixels with values
// worked out by hand or with snapshots of the whole screen. The fixture fills the screen with a
// pattern before each test. A test then takes a snapshot, opens and closes a window and expects
// the same picture back, or probes pixels while the window is open. The list of store blocks shows
// in addition that closing frees what opening took. Screen and store are shared between windows,
// which is why nested ones close in reverse order.
std::vector<int> Blocks() {
    std::vector<int> sizes(64);
    // The count returned may exceed the 64 entries offered, so the resize below is capped;
    // otherwise it would pad the list with zeros that look like blocks.
    const int n = SaveHeapBlocks(sizes.data(), static_cast<int>(sizes.size()));
    sizes.resize(std::min<int>(n, 64));
    return sizes;
}

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        pixel_check::FillPattern();
    }
    testing_support::TestMachine tm;
};

// Rows of hex palette indexes at (x, y).
testing::AssertionResult AreaShows(int x, int y, const std::vector<std::string>& rows) {
    // Stops at the first pixel that differs, so a failure names one position and not a whole area.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // One hex digit stands for one pixel: 'f' is colour 15.
            const int want = std::stoi(rows[r].substr(c, 1), nullptr, 16);
            const int px = x + static_cast<int>(c), py = y + static_cast<int>(r);
            if (Screen().Get(px, py) != want)
                return testing::AssertionFailure()
                       << "pixel (" << px << ", " << py << ") is " << int(Screen().Get(px, py))
                       << ", expected " << want;
        }
    return testing::AssertionSuccess();
}

// The smallest useful size: four rings take 8 of the 12 columns and 8 of the 10 rows, which leaves
// a body of 4 by 2 pixels in the middle. The grids also pin down which side owns each corner,
// which the mid-side probes of the next test cannot see.
TEST_F(WindowTest, FramesPaintFourShadedRingsAroundTheBody) {
    // At (0, 0) the checkerboard puts the shade colour on even x + y.
    FrameRaised(0, 0, 12, 10, 4);
    EXPECT_TRUE(AreaShows(0, 0,
                          {
                              "74f4f4f4f4f4",
                              "474f4f4f4f48",
                              "7474f4f4f484",
                              "47474f4f4848",
                              "747444448484",
                              "474744444848",
                              "747404040484",
                              "474040404048",
                              "740404040404",
                              "404040404040",
                          }));
    // Needs no fresh pattern, since the grid below covers every pixel the raised frame painted.
    FrameRidge(0, 0, 12, 10, 4);
    EXPECT_TRUE(AreaShows(0, 0,
                          {
                              "f4f4f4f4f4f4",
                              "474747474740",
                              "f48484848484",
                              "474040404740",
                              "f4844444f484",
                              "474044444740",
                              "f484f4f4f484",
                              "474747474740",
                              "f48484848484",
                              "404040404040",
                          }));
}

// Describes each frame as a table of shades and checks it on a rectangle large enough to probe
// every side away from the corners.
TEST_F(WindowTest, EachFrameShadesItsSidesPerRing) {
    // The shade numbers in the table index these colours, from dark (0) to light (3).
    const int kShadeColour[4] = {0, 8, 7, 15};
    struct Case {
        const char* name;
        void (*paint)(int, int, int, int, int);
        int shades[4][4];  // ring, then top, right, bottom, left
    } const cases[] = {
        {"raised", FrameRaised, {{3, 1, 0, 2}, {3, 1, 0, 2}, {3, 1, 0, 2}, {3, 1, 0, 2}}},
        {"sunken", FrameSunken, {{0, 2, 3, 1}, {0, 2, 3, 1}, {0, 2, 3, 1}, {0, 2, 3, 1}}},
        {"ridge", FrameRidge, {{0, 3, 3, 0}, {1, 2, 2, 1}, {2, 1, 1, 2}, {3, 0, 0, 3}}},
    };
    const int x = 100, y = 50, w = 40, h = 30, colour = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pixel_check::FillPattern();
        const Snapshot before = pixel_check::Take();
        c.paint(x, y, w, h, colour);
        for (int i = 0; i < 4; ++i) {
            // Ring 0 is therefore the innermost and ring 3 the outer edge. For the ridge, ring 3
            // is light at the top and left, while ring 0 is dark there.
            const int d = 3 - i;  // ring i lies d pixels inside the edge
            // Mid-side pixels of both parities: line colour on odd x + y.
            const struct {
                int px, py, side;
            } probes[] = {{x + 20, y + d, 0},         {x + 21, y + d, 0},
                          {x + w - 1 - d, y + 15, 1}, {x + w - 1 - d, y + 16, 1},
                          {x + 20, y + h - 1 - d, 2}, {x + 21, y + h - 1 - d, 2},
                          {x + d, y + 15, 3},         {x + d, y + 16, 3}};
            for (const auto& p : probes) {
                // Example for the raised frame, ring 3, top: (120, 50) has an even sum and shows
                // shade 3, colour 15; (121, 50) has an odd sum and shows the line colour 5.
                const int want = (p.px + p.py) % 2 ? colour : kShadeColour[c.shades[i][p.side]];
                EXPECT_EQ(Screen().Get(p.px, p.py), want)
                    << "ring " << i << " side " << p.side << " at (" << p.px << ", " << p.py << ")";
            }
        }
        // The four rings end 4 pixels inside each edge; from there on the body is one solid
        // colour.
        for (int py = y + 4; py < y + h - 4; ++py)
            for (int px = x + 4; px < x + w - 4; ++px) ASSERT_EQ(Screen().Get(px, py), colour);
        // Nothing outside the rectangle changes.
        for (int py = y - 1; py <= y + h; ++py)
            for (int px = x - 1; px <= x + w; ++px) {
                // The loops run one pixel beyond the rectangle on each side, so skipping the
                // inside leaves just the surrounding border to compare.
                if (px >= x && px < x + w && py >= y && py < y + h) continue;
                ASSERT_EQ(Screen().Get(px, py), before[py * 640 + px]) << px << ", " << py;
            }
    }
}

TEST_F(WindowTest, MessageBoxWindowTakesItsAreaWithShadowAndGivesItBack) {
    const Snapshot before = pixel_check::Take();
    // Style 0x81 is a raised frame (0x01) with a shadow (0x80).
    Window* w = WindowCreate(160, 324, 448, 72, 7, 0x81);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->isOpen, 0);
    ASSERT_EQ(WindowOpen(w), 0);
    EXPECT_EQ(w->isOpen, 1);
    // The saved area includes the shadow: x from 160 to 616 is 57 columns of 8 pixels, and 72 + 16
    // is 88 rows, so 57 * 88 = 5016. A taken block is listed as negative, and splitting the free
    // block costs 12 more.
    EXPECT_EQ(Blocks(), (std::vector<int>{-5016, 27108 - 5016 - 12}));

    // Raised frame in the body colour: top edge starts white at even x + y.
    EXPECT_EQ(Screen().Get(160, 324), 7);  // left side (light grey shade) owns the corner
    EXPECT_EQ(Screen().Get(162, 324), 15);
    EXPECT_EQ(Screen().Get(300, 360), 7);  // body
    // Shadow: 8 pixels right from y + 16 down, 16 rows below from x + 8 on.
    for (int py = 324; py < 324 + 72 + 16; ++py)
        for (int px = 608; px < 616; ++px) {
            // The strip begins at 160 + 448 = 608. Its first 16 rows, down to 324 + 16 = 340, must
            // still show the background.
            const int want = py >= 340 ? 0 : before[py * 640 + px];
            ASSERT_EQ(Screen().Get(px, py), want) << px << ", " << py;
        }
    for (int px = 160; px < 616; ++px)
        for (int py = 396; py < 412; ++py) {
            const int want = px >= 168 ? 0 : before[py * 640 + px];
            ASSERT_EQ(Screen().Get(px, py), want) << px << ", " << py;
        }

    WindowClose(w);
    EXPECT_EQ(w->isOpen, 0);
    EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take()));
    // One free block of the full size again: the freed piece has been joined with the rest and no
    // header is left behind.
    EXPECT_EQ(Blocks(), (std::vector<int>{27108}));
    WindowDestroy(w);
}

TEST_F(WindowTest, EveryColourUnderAWindowComesBackExactly) {
    // Running through all 16 colours sets and clears each of the four colour bits, so a bit lost
    // in saving or restoring shows up.
    for (int colour = 0; colour < 16; ++colour) {
        Screen().Clear(static_cast<std::uint8_t>(colour));
        // 15 - colour flips all four bits of the background, so row 200, which lies under the
        // window, mixes both values of each bit.
        for (int x = 0; x < 640; x += 3)
            Screen().Set(x, 200, static_cast<std::uint8_t>(15 - colour));
        const Snapshot before = pixel_check::Take();
        // The left edge at 13 and the width of 101 are no multiples of 8, so the saved area starts
        // and ends inside a byte column. colour ^ 5 differs from the background for every colour.
        Window* w = WindowCreate(13, 190, 101, 40, colour ^ 5, 0x83);
        ASSERT_EQ(WindowOpen(w), 0);
        WindowDestroy(w);  // closes, giving the screen back
        EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take())) << "colour " << colour;
    }
    EXPECT_EQ(Blocks(), (std::vector<int>{27108}));
}

// Opens a window in each style and expects the same picture as the frame function called directly.
TEST_F(WindowTest, StyleSelectsTheFrameKind) {
    struct Case {
        int style;
        // 0x0B is still a ridge because 0x08 does not affect the frame. 0x11 and 0x47 are plain
        // although their lowest two bits are 1 and 3, so masking the style with 3 would choose
        // wrongly.
        void (*paint)(int, int, int, int, int);
    } const cases[] = {
        {0x00, FramePlain}, {0x01, FrameRaised}, {0x02, FrameSunken}, {0x03, FrameRidge},
        {0x04, FramePlain}, {0x11, FramePlain},  {0x0B, FrameRidge},  {0x47, FramePlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
        // Starts each style with a fresh store, so no case depends on what the one before it left
        // there.
        SaveHeapReset();
        pixel_check::FillPattern();
        c.paint(40, 40, 64, 48, 3);
        const Snapshot painted = pixel_check::Take();
        // The pattern goes back on before the window opens; otherwise the frame painted for
        // reference would still be there and a window that drew nothing would pass.
        pixel_check::FillPattern();
        Window* w = WindowCreate(40, 40, 64, 48, 3, c.style);
        ASSERT_EQ(WindowOpen(w), 0);
        EXPECT_TRUE(pixel_check::SameScreen(painted, pixel_check::Take()));
        WindowDestroy(w);
    }
}

TEST_F(WindowTest, NoSaveWindowRepaintsRaisedGreyOnClose) {
    pixel_check::FillPattern();
    // The window is opened in colour 3, but closing it must leave a raised frame in colour 7 over
    // its rectangle, whatever stood there before.
    FrameRaised(0, 0, 640, 24, 7);
    const Snapshot expected = pixel_check::Take();
    pixel_check::FillPattern();
    const Snapshot before = pixel_check::Take();

    Window* bar = WindowCreate(0, 0, 640, 24, 3, 0x08);
    ASSERT_EQ(WindowOpen(bar), 0);
    // An empty list differs from a single free block of 27108, which is what a store shows once a
    // window has tried to save.
    EXPECT_TRUE(Blocks().empty()) << "a no-save window takes nothing from the store";
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Screen().Get(x, 10), 3);  // plain body
    WindowClose(bar);
    EXPECT_TRUE(pixel_check::SameScreen(expected, pixel_check::Take()));
    WindowDestroy(bar);

    // With a shadow, the shadow is painted on opening but not repainted.
    pixel_check::Put(before);
    // 0x88 joins the shadow (0x80) with no saving (0x08).
    Window* shadowed = WindowCreate(100, 100, 64, 40, 3, 0x88);
    ASSERT_EQ(WindowOpen(shadowed), 0);
    // The window ends at x = 164 and its shadow covers 164 to 171 from row 116 on, so (170, 130)
    // lies in the shadow alone.
    EXPECT_EQ(Screen().Get(170, 130), 0);
    WindowClose(shadowed);
    EXPECT_EQ(Screen().Get(170, 130), 0);
    EXPECT_EQ(Screen().Get(120, 120), 7);
    WindowDestroy(shadowed);
}

TEST_F(WindowTest, OpeningTwiceOrClosingTwiceChangesNothing) {
    Window* w = WindowCreate(50, 60, 80, 40, 1, 0x81);
    ASSERT_EQ(WindowOpen(w), 0);
    // A second open that painted the body again would wipe this block out, and one that saved
    // again would add to the block list.
    FillRect(70, 80, 10, 10, 12);  // content drawn into the window
    const Snapshot open = pixel_check::Take();
    const std::vector<int> blocks = Blocks();
    EXPECT_EQ(WindowOpen(w), 0);
    EXPECT_TRUE(pixel_check::SameScreen(open, pixel_check::Take()));
    EXPECT_EQ(Blocks(), blocks);

    WindowClose(w);
    FillRect(0, 0, 8, 8, 12);
    const Snapshot scribbled = pixel_check::Take();
    WindowClose(w);
    EXPECT_TRUE(pixel_check::SameScreen(scribbled, pixel_check::Take()));
    EXPECT_EQ(Blocks(), (std::vector<int>{27108}));
    // The window is already closed, so destroying it must not paint anything.
    WindowDestroy(w);
    EXPECT_TRUE(pixel_check::SameScreen(scribbled, pixel_check::Take()));
}

TEST_F(WindowTest, ReopeningSavesTheBackgroundAnew) {
    Window* w = WindowCreate(50, 60, 80, 40, 1, 0x83);
    ASSERT_EQ(WindowOpen(w), 0);
    WindowClose(w);
    // Covers the window's rectangle and its shadow, x 50 to 138 and y 60 to 116. If the second
    // opening reused the first save, the old pattern would come back here.
    FillRect(40, 50, 120, 80, 6);
    const Snapshot changed = pixel_check::Take();
    ASSERT_EQ(WindowOpen(w), 0);
    WindowClose(w);
    EXPECT_TRUE(pixel_check::SameScreen(changed, pixel_check::Take()));
    WindowDestroy(w);
}

TEST_F(WindowTest, NestedWindowsRestoreInReverseOrder) {
    const Snapshot before = pixel_check::Take();
    Window* outer = WindowCreate(100, 100, 300, 200, 7, 0x83);
    // Overlaps the outer window, so the background saved for it contains part of that window.
    // Closing the outer one first would later bring that part back.
    Window* inner = WindowCreate(250, 150, 300, 250, 3, 0x81);
    ASSERT_EQ(WindowOpen(outer), 0);
    const Snapshot withOuter = pixel_check::Take();
    ASSERT_EQ(WindowOpen(inner), 0);
    // Two taken blocks and the free remainder.
    EXPECT_EQ(Blocks().size(), 3u);
    WindowClose(inner);
    EXPECT_TRUE(pixel_check::SameScreen(withOuter, pixel_check::Take()));
    WindowClose(outer);
    EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take()));
    EXPECT_EQ(Blocks(), (std::vector<int>{27108}));
    WindowDestroy(inner);
    WindowDestroy(outer);
}

// A failed open must leave the window closed, after which text calls and closing do nothing.
TEST_F(WindowTest, WindowThatCannotSaveDrawsNothingButFillRop) {
    const Snapshot before = pixel_check::Take();
    // 81 byte columns x 416 rows is more than the store holds.
    Window* w = WindowCreate(0, 0, 640, 400, 7, 0x81);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WindowOpen(w), -1);
    EXPECT_EQ(w->isOpen, 0);
    WindowText(w, 0, 0, "abc", 14);
    WindowTextOpaque(w, 0, 20, "abc", 14, 1);
    WindowTextField(w, 0, 40, "abc", 14, 1, 5);
    WindowClose(w);
    EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take()));
    // The failed request leaves the store as one whole free block: 81 * 416 = 33696 does not fit
    // into 27108, and nothing was split off.
    EXPECT_EQ(Blocks(), (std::vector<int>{27108}));

    // The fill works without the window being open. Content starts 8 pixels inside the window, so
    // (2, 3) lands on (10, 11), and a width of 4 reaches x = 13.
    WindowFillRop(w, 2, 3, 4, 1, 0x0F, kRopXor);
    for (int x = 10; x < 14; ++x) EXPECT_EQ(Screen().Get(x, 11), before[11 * 640 + x] ^ 0x0F);
    EXPECT_EQ(Screen().Get(14, 11), before[11 * 640 + 14]);
    WindowDestroy(w);

    // A window that was never created is treated the same way.
    EXPECT_EQ(WindowOpen(nullptr), -1);
    WindowText(nullptr, 0, 0, "abc", 14);
    WindowClose(nullptr);
    WindowDestroy(nullptr);
}

TEST_F(WindowTest, WindowTextIsPlacedFromTheContentOrigin) {
    // The content origin is (37 + 8, 20 + 8) = (45, 28); the expected positions below are counted
    // from there.
    Window* w = WindowCreate(37, 20, 200, 100, 7, 0x81);
    ASSERT_EQ(WindowOpen(w), 0);
    const Snapshot body = pixel_check::Take();
    // Plain text leaves the background alone, so its cell is compared with the body snapshot,
    // while the other two calls fill their cells with colour 14.
    WindowText(w, 3, 4, "A", 1);
    WindowTextOpaque(w, 0, 30, "B", 1, 14);
    // A field of 3 cells of 8 pixels starts at 45 + 16 = 61. The letter takes the first, 69 to 84
    // are blank in colour 14, and from 85 on the window is untouched.
    WindowTextField(w, 16, 50, "C", 1, 14, 3);
    EXPECT_TRUE(pixel_check::CellShows(48, 32, AsciiGlyph('A'), 1, 1, -1, &body));
    EXPECT_TRUE(pixel_check::CellShows(45, 58, AsciiGlyph('B'), 1, 1, 14));
    EXPECT_TRUE(pixel_check::CellShows(61, 78, AsciiGlyph('C'), 1, 1, 14));
    EXPECT_TRUE(pixel_check::CellBlank(69, 78, 16, 14));
    EXPECT_TRUE(pixel_check::CellUntouched(85, 78, 8, body));
    WindowFillRop(w, 0, 0, 2, 1, 9, kRopReplace);
    EXPECT_EQ(Screen().Get(45, 28), 9);
    EXPECT_EQ(Screen().Get(46, 28), 9);
    EXPECT_EQ(Screen().Get(47, 28), 7);
    WindowDestroy(w);
}

}  // namespace

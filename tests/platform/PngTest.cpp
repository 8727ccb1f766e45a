/*
 * Writes a framebuffer with WritePng, reads the file back with ReadPng and compares size, palette
 * and every pixel with what was drawn. The cursor goes to the writer as a separate overlay, so the
 * file must show it while the framebuffer stays as it was. The last test checks the rectangle of
 * that cursor, from CursorBarOf, without writing a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PngRead.h"
#include "TestMachine.h"
#include "platform/Palette.h"
#include "platform/Png.h"

namespace {

using platform::CursorOverlay;
using platform::kScreenHeight;
using platform::kScreenWidth;

using testing_support::PngImage;
using testing_support::ReadPng;

// Gives runs of three equal pixels, shifted by 7 from row to row, so swapped axes or a wrong row
// stride show up. Pattern(24, 50) is (8 + 350) % 16 = 6.
std::uint8_t Pattern(int x, int y) { return static_cast<std::uint8_t>((x / 3 + y * 7) % 16); }

TEST(PngFrame, HoldsPaletteIndexesInTheEgaPaletteWithTheCursorDrawnIn) {
    testing_support::TestMachine tm;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) tm.screen().Set(x, y, Pattern(x, y));
    CursorOverlay cursor;
    cursor.row = 2;
    cursor.column = 3;
    cursor.startLine = 32;  // two cells wide
    ASSERT_TRUE(platform::WritePng("frame.png", tm.screen(), cursor));

    PngImage image;
    ASSERT_TRUE(ReadPng("frame.png", image));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(image.bitDepth, 8);
    // The size is asserted because the loop below indexes sixteen entries; the pixel count is
    // asserted further down for the same reason.
    ASSERT_EQ(image.palette.size(), 16u);
    const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t rgb =
            (image.palette[i].red << 16) | (image.palette[i].green << 8) | image.palette[i].blue;
        EXPECT_EQ(rgb, expected[i]) << "palette index " << i;
    }
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(platform::kScreenPixels));
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            // Row 2 of 18-pixel text rows: the bar lies on y 50..51, columns 3..4 are x 24..39.
            const bool inBar = y >= 50 && y <= 51 && x >= 24 && x <= 39;
            // XOR with 15 flips all four bits of the index, so a bar pixel always differs from the
            // plain one and a missing bar cannot pass. At (24, 50) the pattern's 6 becomes 9.
            const std::uint8_t want = inBar ? Pattern(x, y) ^ 15 : Pattern(x, y);
            // The count rises only on a mismatch, because && skips wrong++ otherwise. The first
            // five are reported one by one, and the total is checked after the loop.
            if (image.pixels[y * kScreenWidth + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(wrong, 0);
    // The framebuffer itself never carries the cursor.
    EXPECT_EQ(tm.screen().Get(24, 50), Pattern(24, 50));
}

TEST(PngFrame, ReportsAFileThatCannotBeWritten) {
    testing_support::TestMachine tm;
    EXPECT_FALSE(platform::WritePng("no-such-directory/frame.png", tm.screen(), CursorOverlay{}));
}

struct CursorCase {
    const char* what;
    std::uint8_t row, column, startLine, endLine;
    bool visible;
    int x, y, width, height;
};

TEST(CursorBar, SitsInTheLastTwoPixelRowsOfItsCellClippedToTheScreen) {
    // The bar starts at x = column * 8 and y = row * 18 + 14, so row 10, column 20 gives 160 and
    // 194. Row 25 ends at 466, still on the screen, but row 26 would start at 482, past the 480
    // lines. In column 79 a two-cell bar would reach x 648, so it is cut from 16 to 8 pixels.
    const CursorCase cases[] = {
        {"hidden", 5, 5, 0, 0, false, 0, 0, 0, 0},
        {"one cell", 0, 0, 16, 0, true, 0, 14, 8, 2},
        {"two cells", 10, 20, 32, 0, true, 160, 194, 16, 2},
        {"end line alone shows it", 1, 1, 0, 7, true, 8, 32, 8, 2},
        {"last column, two cells", 3, 79, 32, 0, true, 632, 68, 8, 2},
        {"last text row", 25, 0, 16, 0, true, 0, 464, 8, 2},
        {"below the screen", 26, 0, 16, 0, false, 0, 0, 0, 0},
        {"right of the screen", 0, 80, 16, 0, false, 0, 0, 0, 0},
    };
    for (const CursorCase& c : cases) {
        CursorOverlay cursor;
        cursor.row = c.row;
        cursor.column = c.column;
        cursor.startLine = c.startLine;
        cursor.endLine = c.endLine;
        platform::CursorBar bar;
        ASSERT_EQ(platform::CursorBarOf(cursor, bar), c.visible) << c.what;
        // A hidden cursor has no rectangle to compare, so the zeros in those rows are only
        // fillers.
        if (!c.visible) continue;
        EXPECT_EQ(bar.x, c.x) << c.what;
        EXPECT_EQ(bar.y, c.y) << c.what;
        EXPECT_EQ(bar.width, c.width) << c.what;
        EXPECT_EQ(bar.height, c.height) << c.what;
    }
}

}  // namespace

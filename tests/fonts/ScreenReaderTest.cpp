#include <gtest/gtest.h>

#include <string>

#include "FontFiles.h"
#include "ScreenReader.h"
#include "TestMachine.h"
#include "screen/AsciiFont.h"

namespace {

using testing_support::BackgroundAt;
using testing_support::ForegroundAt;
using testing_support::ShowsText;
using testing_support::TextAt;
using testing_support::TextCells;
using testing_support::TextIsAt;

// Puts the glyph bits of a GB2312 text straight into the framebuffer (not
// through the system's text drawing): fg on bg, or fg alone when bg < 0.
void Blit(platform::Framebuffer& fb, int x, int y, const char* text, int fg, int bg = -1) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        const bool chinese = (p[0] & 0x80) && (p[1] & 0x80);
        const int width = chinese ? 16 : 8;
        const fonts_test::Glyph record =
            chinese ? fonts_test::DotRecord(p[0], p[1]) : fonts_test::Glyph{};
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < width; ++column) {
                const bool ink =
                    chinese ? fonts_test::Ink(record, column, row)
                            : (p[0] < 0x80 && (AsciiFont[p[0] * 16 + row] & (0x80 >> column)));
                const int px = x + column, py = y + row;
                if (px >= platform::kScreenWidth || py >= platform::kScreenHeight) continue;
                if (ink) {
                    fb.Set(px, py, static_cast<std::uint8_t>(fg));
                } else if (bg >= 0) {
                    fb.Set(px, py, static_cast<std::uint8_t>(bg));
                }
            }
        }
        x += width;
        p += chinese ? 2 : 1;
    }
}

std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class ScreenReader : public ::testing::Test {
  protected:
    testing_support::TestMachine tm;
    platform::Framebuffer& fb = tm.screen();
};

TEST_F(ScreenReader, ReadsBackTextInItsColourWherever) {
    struct Case {
        const char* text;
        int x, y, fg, bg;
    };
    const Case cases[] = {
        {"Total 中文 ok", 24, 40, 14, 1},
        {"┏━━┳━┓", 3, 101, 15, 7},              // not on a byte column
        {"\xA6\xBC选择 \xA5\xFA", 0, 0, 0, 3},  // our own glyphs, black on cyan
        {"a、b★αЯ ā", 200, 300, 12, 0},
        {"\xA6\xB9\xA6\xBC\xA6\xBA\xA6\xBB", 640 - 64, 480 - 16, 10, 8},  // the corner
        {"~!@#$%^&*()_+{}|:<>?", 8, 200, 9, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::GbToUtf8(c.text));
        fb.Clear(5);
        Blit(fb, c.x, c.y, c.text, c.fg, c.bg);
        EXPECT_TRUE(ShowsText(fb, c.x, c.y, c.text, c.fg));
        EXPECT_EQ(BackgroundAt(fb, c.x, c.y), c.bg);
        EXPECT_EQ(ForegroundAt(fb, c.x + 8 * (TextCells(c.text) - 1), c.y), c.fg);
        // In another colour, or a pixel off, the text is not there.
        EXPECT_FALSE(TextIsAt(fb, c.x, c.y, c.text, (c.fg + 1) % 16));
        EXPECT_FALSE(TextIsAt(fb, c.x + 1, c.y, c.text, c.fg));
        EXPECT_FALSE(TextIsAt(fb, c.x, c.y - 1, c.text, c.fg));
    }
}

TEST_F(ScreenReader, ReadsTransparentTextOverOtherDrawing) {
    fb.Clear(1);
    for (int x = 100; x < 200; ++x) fb.Set(x, 58, 7);  // a line through the text in another colour
    Blit(fb, 100, 50, "价格 12.50", 15);
    EXPECT_TRUE(ShowsText(fb, 100, 50, "价格 12.50", 15));
    EXPECT_EQ(TextAt(fb, 100, 50, 10, 7), "??????????");
}

TEST_F(ScreenReader, SettlesAmbiguousAndUnknownCells) {
    fb.Clear(0);
    // Cyrillic А is drawn exactly like Greek Α, which has the lower code.
    Blit(fb, 0, 0, "А", 15);
    EXPECT_EQ(TextAt(fb, 0, 0, 2, 15), "Α");
    EXPECT_NE(std::string("А"), std::string("Α"));
    // The ideographic space and empty cells read as spaces.
    Blit(fb, 0, 20, "x　y", 15);
    EXPECT_EQ(TextAt(fb, 0, 20, 4, 15), "x  y");
    // Half a Chinese character, a solid block and a Chinese character cut
    // off by the cell count match nothing.
    Blit(fb, 0, 40, "中", 15);
    for (int y = 40; y < 56; ++y) {
        for (int x = 8; x < 24; ++x) fb.Set(x, y, 0);
        for (int x = 24; x < 32; ++x) fb.Set(x, y, 15);
    }
    EXPECT_EQ(TextAt(fb, 0, 40, 4, 15), "?  ?");
    Blit(fb, 0, 60, "中", 15);
    EXPECT_EQ(TextAt(fb, 0, 60, 1, 15), "?");
    EXPECT_EQ(TextAt(fb, 0, 60, 2, 15), "中");
}

TEST_F(ScreenReader, FailureShowsTheTextFoundInUtf8) {
    fb.Clear(1);
    Blit(fb, 16, 16, "市场信息", 14, 1);
    const auto result = ShowsText(fb, 16, 16, "市场查询", 14);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find(Utf8(u8"expected \"市场查询\"")), std::string::npos) << message;
    EXPECT_NE(message.find(Utf8(u8"found \"市场信息\"")), std::string::npos) << message;
    EXPECT_EQ(testing_support::GbToUtf8("\xA6\xBC"
                                        "a\x81"),
              "<A6BC>a<81>");
}

}  // namespace

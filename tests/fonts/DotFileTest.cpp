#include <gtest/gtest.h>

#include <set>

#include "FontFiles.h"

namespace {

using fonts_test::DotBytes;
using fonts_test::DotRecord;
using fonts_test::DotRecordAt;
using fonts_test::Glyph;
using fonts_test::Ink;
using fonts_test::IsBlank;
using fonts_test::Picture;
using fonts_test::Unifont;

int B1(const char* gb) { return static_cast<unsigned char>(gb[0]); }
int B2(const char* gb) { return static_cast<unsigned char>(gb[1]); }

// The narrow glyph spread over 16 columns, each pixel twice.
Glyph Doubled(const fonts_test::UnifontGlyph& u) {
    Glyph g{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (u.bits[y] & (0x80 >> (x / 2))) g[2 * y + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return g;
}

// The narrow glyph moved right by 4 pixels into the middle of the cell.
Glyph Centred(const fonts_test::UnifontGlyph& u) {
    Glyph g{};
    for (int y = 0; y < 16; ++y) {
        g[2 * y] = static_cast<std::uint8_t>(u.bits[y] >> 4);
        g[2 * y + 1] = static_cast<std::uint8_t>(u.bits[y] << 4);
    }
    return g;
}

Glyph TurnedClockwise(const Glyph& r) {
    Glyph g{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (Ink(r, y, 15 - x)) g[2 * y + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return g;
}

TEST(DotFile, HoldsARecordForEveryCodeThroughRow94) {
    // Row 94, column 94 is record 94 * 94 + 94 - 391 = 8539.
    EXPECT_EQ(DotBytes().size(), 8540u * 32);
}

TEST(DotFile, RecordsLieAtTheOffsetOfTheirCodeAndHoldUnifontsGlyph) {
    struct Case {
        const char* text;
        std::size_t offset;
        char32_t unicode;
    };
    const Case cases[] = {
        {"中", 151456, 0x4E2D},  // row 54, column 48: record 4733
        {"、", 32, 0x3001},      // row 1, column 2: record 1
        {"Ａ", 7040, 0xFF21},    // row 3, column 33: record 220
        {"啊", 35648, 0x554A},   // row 16, column 1: record 1114, first of the second formula
        {"齄", 252192, 0x9F44},  // row 87, column 94: the last character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto u = Unifont(c.unicode);
        ASSERT_EQ(u.width, 16);
        EXPECT_EQ(DotRecordAt(c.offset), u.bits) << Picture(DotRecordAt(c.offset));
        EXPECT_EQ(DotRecord(B1(c.text), B2(c.text)), u.bits);
    }
}

// Every character GB2312 defines has its glyph, every glyph Unifont draws
// 8 pixels wide is widened, and codes GB2312 leaves empty are blank
// (except our own glyphs).
TEST(DotFile, EveryCharacterHasASixteenPixelGlyphAndEmptyCodesAreBlank) {
    const std::set<int> own = {0xA5FA, 0xA6B9, 0xA6BA, 0xA6BB, 0xA6BC};
    int characters = 0, narrow = 0;
    for (int row = 1; row <= 94; ++row) {
        if (row >= 10 && row <= 15) continue;
        for (int column = 1; column <= 94; ++column) {
            const int b1 = 0xA0 + row, b2 = 0xA0 + column;
            SCOPED_TRACE(testing::Message() << std::hex << (b1 << 8 | b2));
            const Glyph record = DotRecord(b1, b2);
            const char32_t unicode = fonts_test::GbToUnicode(b1, b2);
            if (unicode == 0) {
                EXPECT_EQ(IsBlank(record), own.count(b1 << 8 | b2) == 0);
                continue;
            }
            ++characters;
            const auto u = Unifont(unicode);
            ASSERT_NE(u.width, 0);
            if (u.width == 16) {
                EXPECT_EQ(record, u.bits);
                continue;
            }
            ++narrow;
            const bool boxDrawing = unicode >= 0x2500 && unicode <= 0x257F;
            EXPECT_EQ(record, boxDrawing ? Doubled(u) : Centred(u)) << Picture(record);
        }
    }
    EXPECT_EQ(characters, 7445);
    EXPECT_EQ(narrow, 297);
    // Records 846..1113 would be rows 10..12 by the first formula, which no
    // code reaches.
    for (std::size_t record = 846; record < 1114; ++record) {
        EXPECT_TRUE(IsBlank(DotRecordAt(record * 32))) << record;
    }
}

TEST(DotFile, BoxDrawingJoinsAtTheCellEdges) {
    struct Case {
        const char* text;
        bool acrossJoins;  // ink in columns 0 and 15 of one row
        bool downJoins;    // ink in rows 0 and 15 of one column
    };
    const Case cases[] = {
        {"━", true, false}, {"─", true, false}, {"┃", false, true},
        {"┳", true, false}, {"╋", true, true},  {"┏", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string());
        const Glyph g = DotRecord(B1(c.text), B2(c.text));
        bool across = false, down = false;
        for (int i = 0; i < 16; ++i) {
            across = across || (Ink(g, 0, i) && Ink(g, 15, i));
            down = down || (Ink(g, i, 0) && Ink(g, i, 15));
        }
        EXPECT_EQ(across, c.acrossJoins) << Picture(g);
        EXPECT_EQ(down, c.downJoins) << Picture(g);
    }
    // The corner joins the horizontal to its right and the vertical below.
    const Glyph corner = DotRecord(B1("┏"), B2("┏"));
    const Glyph line = DotRecord(B1("━"), B2("━"));
    const Glyph bar = DotRecord(B1("┃"), B2("┃"));
    for (int y = 0; y < 16; ++y) EXPECT_EQ(Ink(corner, 15, y), Ink(line, 0, y)) << y;
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Ink(corner, x, 15), Ink(bar, x, 0)) << x;
}

TEST(DotFile, OwnGlyphsAreDistinctAndTheWheelTurnsClockwise) {
    const Glyph check = DotRecord(0xA5, 0xFA);
    // The order in which the wheel shows its positions.
    const Glyph wheel[4] = {DotRecord(0xA6, 0xB9), DotRecord(0xA6, 0xBC), DotRecord(0xA6, 0xBA),
                            DotRecord(0xA6, 0xBB)};
    std::set<Glyph> distinct = {check};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(IsBlank(wheel[i])) << i;
        distinct.insert(wheel[i]);
        EXPECT_EQ(TurnedClockwise(wheel[i]), wheel[(i + 1) % 4]) << i << Picture(wheel[i]);
    }
    EXPECT_FALSE(IsBlank(check));
    EXPECT_EQ(distinct.size(), 5u);

    // A6BC, the row pointer, points right: mirror-symmetric top to bottom,
    // broad at its left edge, a single pixel at its tip.
    const Glyph& pointer = wheel[1];
    int first = 16, last = -1;
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 16; ++y) {
            if (Ink(pointer, x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    ASSERT_LT(first, last);
    int top = 16, bottom = -1, tipInk = 0, baseInk = 0;
    for (int y = 0; y < 16; ++y) {
        if (Ink(pointer, first, y)) top = std::min(top, y), bottom = std::max(bottom, y), ++baseInk;
        tipInk += Ink(pointer, last, y);
    }
    EXPECT_EQ(tipInk, 1);
    EXPECT_GE(baseInk, 9);
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(Ink(pointer, x, y), Ink(pointer, x, top + bottom - y));
    }
}

}  // namespace

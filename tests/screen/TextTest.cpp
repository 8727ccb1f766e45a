// Glyph text: the DOT glyph file, the pairing rule and the field operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PixelCheck.h"
#include "TestMachine.h"
#include "screen/AsciiFont.h"
#include "screen/Screen.h"

namespace {

using pixel_check::CellBlank;
using pixel_check::CellShows;
using pixel_check::Screen;
using pixel_check::Snapshot;

// Text is drawn with glyphs from a DOT file the tests write themselves, and the cells on screen
// are compared bit by bit with the same glyphs. A record is 32 bytes, two for each of 16 rows, and
// its place follows from the two bytes of the character. The last glyph read stays in a buffer
// shared by all drawing, so SetUp resets it, and it paints a pattern so that pixels left alone can
// be told from background colour. The field tests describe the expected result as a string with
// one character for each cell of 8 pixels.
constexpr std::uint32_t kRecordZhong = 4733;  // 中
constexpr std::uint32_t kRecordComma = 1;     // 、
constexpr std::uint32_t kRecordA = 1114;      // 啊, first of row 16

// Distinct, asymmetric glyphs, so a wrong record, row or half shows.
std::vector<std::uint8_t> Pattern(int seed) {
    std::vector<std::uint8_t> g(32);
    for (int r = 0; r < 16; ++r) {
        // The left byte is a diagonal, one bit a row, broken by a full row at r == seed: seed 1
        // gives 0x40, then 0xFF. The seed must stay below 16 or the full row is missing; 1, 6 and
        // 11 also start the diagonal at different bits.
        g[2 * r] = static_cast<std::uint8_t>((0x80 >> ((r + seed) % 8)) | (r == seed ? 0xFF : 0));
        g[2 * r + 1] = static_cast<std::uint8_t>(r * 13 + seed * 41 + 1);
    }
    return g;
}

const std::vector<std::uint8_t> kGlyphZhong = Pattern(1);
const std::vector<std::uint8_t> kGlyphComma = Pattern(6);
const std::vector<std::uint8_t> kGlyphA = Pattern(11);

class TextTest : public testing::Test {
  protected:
    void SetUp() override {
        GlyphBufferReset();
        pixel_check::FillPattern();
    }

    // A DOT file of `records` records, with the test glyphs at their places.
    void WriteDot(std::uint32_t records, const std::vector<std::uint8_t>& zhong = kGlyphZhong) {
        // Records without a test glyph stay blank. The usual size, kRecordZhong + 1, is the
        // smallest that holds all three glyphs whole; in a shorter file the bytes past its end are
        // dropped.
        std::vector<std::uint8_t> dot(records * 32, 0x00);
        auto place = [&](std::uint32_t record, const std::vector<std::uint8_t>& g) {
            for (std::uint32_t i = 0; i < 32 && record * 32 + i < dot.size(); ++i)
                dot[record * 32 + i] = g[i];
        };
        place(kRecordZhong, zhong);
        place(kRecordComma, kGlyphComma);
        place(kRecordA, kGlyphA);
        tm.WriteFile("DOT", dot);
    }

    testing_support::TestMachine tm;
};

TEST_F(TextTest, DotRecordNumbersSkipTheEmptyRows) {
    // The record is 94 * (b1 - A1) + (b2 - A1), less 296 once b1 reaches B0. A9 FE gives 94 * 8 +
    // 93 = 845, and D6 D0 gives 94 * 53 + 47 - 296 = 4733. AF FE is not shifted and gives 1409,
    // more than the 1114 of B0 A1, so records do not rise with the codes across that step.
    struct Case {
        const char* text;
        std::uint32_t record;
    } const cases[] = {
        {"中", 4733},      {"、", 1},         {"\xA1\xA1", 0},    {"啊", 1114},
        {"\xA9\xFE", 845}, {"\xAA\xA1", 846}, {"\xAF\xFE", 1409}, {"\xF7\xFE", 7881},
    };
    for (const Case& c : cases) {
        // char may be signed, and a byte such as D6 would then come out negative; the cast keeps
        // it in 0 to 255.
        const auto b1 = static_cast<std::uint8_t>(c.text[0]);
        const auto b2 = static_cast<std::uint8_t>(c.text[1]);
        EXPECT_EQ(DotRecordNumber(b1, b2), c.record) << std::hex << int(b1) << " " << int(b2);
    }
    // The sources are compiled to GB2312.
    EXPECT_EQ(std::string("中"), "\xD6\xD0");
    EXPECT_EQ(DotRecordNumber(0xD6, 0xD0) * 32, 151456u);
    EXPECT_EQ(DotRecordNumber(0xA1, 0xA2) * 32, 32u);
}

TEST_F(TextTest, LoadHanziGlyphReadsTheCharactersRecord) {
    WriteDot(kRecordZhong + 1);
    const struct {
        std::uint8_t b1, b2;
        const std::vector<std::uint8_t>& glyph;
    } cases[] = {{0xD6, 0xD0, kGlyphZhong}, {0xA1, 0xA2, kGlyphComma}, {0xB0, 0xA1, kGlyphA}};
    for (const auto& c : cases) {
        const std::uint8_t* buffer = LoadHanziGlyph(c.b1, c.b2);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 32), c.glyph)
            << std::hex << int(c.b1) << " " << int(c.b2);
    }
}

TEST_F(TextTest, TextFollowsThePairingRuleAtAnyX) {
    WriteDot(kRecordZhong + 1);
    const Snapshot under = pixel_check::Take();
    // Two high bytes make one cell 16 wide, other characters one 8 wide, so from x = 21 the cells
    // start at 29, 45 and 53 and the text ends at 69. None of these is a multiple of 8, so every
    // glyph row straddles byte columns.
    DrawText(21, 40, "a中b、", 14);
    EXPECT_TRUE(CellShows(21, 40, AsciiGlyph('a'), 1, 14, -1, &under));
    EXPECT_TRUE(CellShows(29, 40, kGlyphZhong.data(), 2, 14, -1, &under));
    EXPECT_TRUE(CellShows(45, 40, AsciiGlyph('b'), 1, 14, -1, &under));
    EXPECT_TRUE(CellShows(53, 40, kGlyphComma.data(), 2, 14, -1, &under));
    EXPECT_TRUE(pixel_check::CellUntouched(69, 40, 8, under));  // nothing after NUL

    DrawTextOpaque(3, 100, "中Q", 15, 2);
    EXPECT_TRUE(CellShows(3, 100, kGlyphZhong.data(), 2, 15, 2));
    EXPECT_TRUE(CellShows(19, 100, AsciiGlyph('Q'), 1, 15, 2));
    EXPECT_EQ(AsciiGlyph('Q'), AsciiFont + 'Q' * 16);
}

TEST_F(TextTest, LoneHighByteIsABlankCell) {
    const Snapshot under = pixel_check::Take();
    DrawText(8, 8, "\xD6", 14);
    EXPECT_TRUE(pixel_check::SameScreen(under, pixel_check::Take()));

    // D6 is followed by 'a', which is no high byte, so D6 fills a cell of 8 pixels alone and 'a'
    // is drawn normally; B0 has only the NUL after it. The literal is split because \xD6a would be
    // read as one longer hex number.
    DrawTextOpaque(8, 8,
                   "\xD6"
                   "a\xB0",
                   14, 2);
    EXPECT_TRUE(CellBlank(8, 8, 8, 2));
    EXPECT_TRUE(CellShows(16, 8, AsciiGlyph('a'), 1, 14, 2));
    EXPECT_TRUE(CellBlank(24, 8, 8, 2));
    EXPECT_TRUE(pixel_check::CellUntouched(32, 8, 8, under));
}

TEST_F(TextTest, GlyphsOffTheScreenAreNotDrawnAndDoNotWrap) {
    WriteDot(kRecordZhong + 1);
    const Snapshot under = pixel_check::Take();
    // The character needs columns 632 to 647 and rows 470 to 485, so only its left half and ten
    // rows remain.
    DrawTextOpaque(632, 470, "中", 14, 2);
    // 'a' falls wholly off the left side, yet the position still moves on by 8 and 'b' lands at x
    // = 0.
    DrawTextOpaque(-8, 0, "ab", 14, 2);
    Snapshot expected = under;
    for (int y = 470; y < 480; ++y)
        for (int x = 632; x < 640; ++x) {
            // Only the left byte of each glyph row is looked up, since the right one would start
            // at column 640.
            const bool set = kGlyphZhong[(y - 470) * 2] & (0x80 >> (x - 632));
            expected[y * 640 + x] = set ? 14 : 2;
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            expected[y * 640 + x] = (AsciiGlyph('b')[y] & (0x80 >> x)) ? 14 : 2;
    EXPECT_TRUE(pixel_check::SameScreen(expected, pixel_check::Take()));
}

TEST_F(TextTest, EveryCharacterIsReadAfreshFromTheFile) {
    WriteDot(kRecordZhong + 1);
    DrawTextOpaque(0, 0, "中", 14, 2);
    EXPECT_TRUE(CellShows(0, 0, kGlyphZhong.data(), 2, 14, 2));
    // The record keeps its place and only its contents change, so a glyph remembered by its code
    // would still show the old shape.
    WriteDot(kRecordZhong + 1, kGlyphA);
    DrawTextOpaque(0, 0, "中", 14, 2);
    EXPECT_TRUE(CellShows(0, 0, kGlyphA.data(), 2, 14, 2));
}

TEST_F(TextTest, UnreadableGlyphFileDrawsFromTheLastGlyph) {
    // Before any successful read the buffer is blank.
    DrawTextOpaque(0, 0, "中", 14, 2);
    EXPECT_TRUE(CellBlank(0, 0, 16, 2));

    WriteDot(kRecordZhong + 1);
    DrawTextOpaque(0, 0, "、", 14, 2);
    EXPECT_TRUE(CellShows(0, 0, kGlyphComma.data(), 2, 14, 2));

    std::remove("DOT");
    DrawTextOpaque(0, 20, "中", 14, 2);
    // The character asked for is 中, but the failed read leaves 、 in the buffer and that is what
    // appears.
    EXPECT_TRUE(CellShows(0, 20, kGlyphComma.data(), 2, 14, 2));

    // A file that ends inside the record leaves the buffer whole, too.
    std::vector<std::uint8_t> shortDot(kRecordZhong * 32 + 10, 0xFF);
    // The record starts at byte 151456 and the file has 10 bytes of it, all FF. Read straight into
    // the buffer they would overwrite the top five rows of the glyph.
    tm.WriteFile("DOT", shortDot);
    DrawTextOpaque(0, 40, "中", 14, 2);
    EXPECT_TRUE(CellShows(0, 40, kGlyphComma.data(), 2, 14, 2));
}

// Expected cells, one character a cell: 'Z' 中 (its right half 'z'), '_' a
// blank in the background colour, '.' left as it was, anything else that
// ASCII glyph.
testing::AssertionResult FieldShows(int x, int y, const std::string& cells, int fg, int bg,
                                    const Snapshot& under) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int cx = x + static_cast<int>(i) * 8;
        testing::AssertionResult r = testing::AssertionSuccess();
        switch (cells[i]) {
            case 'Z':
                r = CellShows(cx, y, kGlyphZhong.data(), 2, fg, bg);
                break;
            // The 'Z' before it has already compared all 16 columns.
            case 'z':
                break;
            case '_':
                r = CellBlank(cx, y, 8, bg);
                break;
            case '.':
                r = pixel_check::CellUntouched(cx, y, 8, under);
                break;
            default:
                r = CellShows(cx, y, AsciiGlyph(cells[i]), 1, fg, bg);
                break;
        }
        // The cell number is added to the pixel message, since one call checks several cells.
        if (!r) return r << " (cell " << i << ")";
    }
    return testing::AssertionSuccess();
}

// A Chinese character is two bytes and two cells, so the byte length of a text is also its width
// in cells.
struct FieldCase {
    const char* text;
    int cells;
    const char* shows;  // one cell past the field included
};

TEST_F(TextTest, TextFieldCoversExactlyItsCellsWithoutSplittingCharacters) {
    WriteDot(kRecordZhong + 1);
    // A character that would pass the end of the field is left out and its cell blanked: in 3
    // cells the second 中 has only one left, which gives "Zz_". With 0 or fewer cells even the
    // first stays as it was.
    const FieldCase cases[] = {
        {"中a", 3, "Zz_."},
        {"中", 1, "_."},
        {"abc", 10, "abc_______."},
        {"a中", 2, "a_."},
        {"中中", 3, "Zz_."},
        {"ab中", 4, "abZz."},
        {"中a", 4, "Zza_."},
        {"", 2, "__."},
        {"abc", 0, "."},
        {"abc", -1, "."},
        {"abcdef", 3, "abc."},
        {"\xD6"
         "a",
         3, "_a_."},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" in " << c.cells << " cells");
        // Cases draw at the same place, so the pattern is laid afresh and the snapshot taken
        // before each one.
        pixel_check::FillPattern();
        const Snapshot under = pixel_check::Take();
        DrawTextField(21, 40, c.text, 14, 2, c.cells);
        EXPECT_TRUE(FieldShows(21, 40, c.shows, 14, 2, under));
    }
}

TEST_F(TextTest, RightAlignedTextIsPaddedInFrontAndNeverAfter) {
    WriteDot(kRecordZhong + 1);
    // The padding is the cells less the bytes of the text: 中 in 4 cells gets 2 blanks in front. A
    // longer text gets none and is cut at the end, so "中ab" in 3 keeps "中a". Where a 中 no longer
    // fits, its cell is left untouched, while DrawTextField would blank it: "a中" in 2 gives "a."
    // here and "a_" there.
    const FieldCase cases[] = {
        {"abc", 10, "_______abc."},
        {"abc", 3, "abc."},
        {"abcdef", 3, "abc."},
        {"中", 4, "__Zz."},
        {"中a", 3, "Zza."},
        {"中ab", 3, "Zza."},
        {"a中", 2, "a.."},
        {"中", 1, ".."},
        {"", 2, "__."},
        {"abc", 0, "."},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" in " << c.cells << " cells");
        pixel_check::FillPattern();
        const Snapshot under = pixel_check::Take();
        DrawTextRightAligned(21, 40, c.text, 14, 2, c.cells);
        EXPECT_TRUE(FieldShows(21, 40, c.shows, 14, 2, under));
    }
}

}  // namespace

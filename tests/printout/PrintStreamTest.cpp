// The virtual printer's reading of the printer stream: columns, sizes,
// rules, pages, substitutes and the paper.
#include <gtest/gtest.h>

#include <string>

#include "PrintStream.h"

namespace {

using printout::Document;
using printout::Glyph;
using printout::Parse;
using printout::Size;

// Each test hands Parse a byte stream and checks the Document that comes back: pages holding
// lines, and lines holding glyphs with their column, width and size. The functions that compute
// line heights, line tops and paper are then run on those parsed pages. The tests share no state,
// and each builds its own stream. Text flattens a line for comparison: a substitute becomes '?', a
// character beyond ASCII '#', and the rest stays as it is.
std::string Text(const printout::Line& line) {
    std::u32string text;
    for (const Glyph& g : line.glyphs) text += g.substitute ? U'?' : g.code;
    std::string out;
    for (char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
}

TEST(PrintStream, CharactersStandOnTheirColumns) {
    const Document d = Parse(std::string("ab中文c\n\tx\ry\n"));
    ASSERT_EQ(1u, d.pages.size());
    const auto& lines = d.pages[0].lines;
    // The newline at the end closes the second line and opens no third.
    ASSERT_EQ(2u, lines.size());
    ASSERT_EQ(5u, lines[0].glyphs.size());
    EXPECT_EQ(U'中', lines[0].glyphs[2].code);
    EXPECT_EQ(2, lines[0].glyphs[2].column);
    EXPECT_EQ(2, lines[0].glyphs[2].columns);
    EXPECT_EQ(4, lines[0].glyphs[3].column);
    EXPECT_EQ(6, lines[0].glyphs[4].column);
    // The last glyph, c, stands on column 6 and is one wide, so the line is 7 columns wide.
    EXPECT_EQ(7, lines[0].columns);
    // A tab goes to column 8; a carriage return back to 0.
    EXPECT_EQ(8, lines[1].glyphs[0].column);
    EXPECT_EQ(0, lines[1].glyphs[1].column);
    // The width is the furthest column reached: x ends at 9, although y was set later, at column
    // 0.
    EXPECT_EQ(9, lines[1].columns);
    // Every byte of the stream is counted once, either as control or as glyph.
    EXPECT_EQ(d.controlBytes + d.glyphBytes, std::string("ab中文c\n\tx\ry\n").size());
}

// The report header: blanks, the size's control string, the text, normal
// again; the rule between them.
TEST(PrintStream, ControlStringsGiveTitleSizesAndARule) {
    // The literals are joined with + because a hex escape takes in all hex digits that follow:
    // "\x60ab" would be read as one escape.
    const std::string stream = std::string(4, ' ') + "\x60\x40\x44\x5F\x60" + "瀚舟" +
                               "\x60\x40\x41" + "\n" + "\x60\x3D\x60\n" + "  \x60\x40\x44\x3E\x60" +
                               "ab" + "\x60\x40\x41" + "\n" + "`=` x\n";
    const Document d = Parse(stream);
    ASSERT_EQ(1u, d.pages.size());
    const auto& lines = d.pages[0].lines;
    ASSERT_EQ(4u, lines.size());
    // The tallest glyph sets the height of the line, even though the line begins with normal
    // blanks.
    EXPECT_EQ(Size::kLarge, lines[0].height);
    // Four blanks and two characters: the control strings leave no glyph.
    ASSERT_EQ(6u, lines[0].glyphs.size());
    EXPECT_EQ(Size::kNormal, lines[0].glyphs[3].size);
    EXPECT_EQ(Size::kLarge, lines[0].glyphs[4].size);
    // Two columns a byte: a Chinese character takes four.
    EXPECT_EQ(4, lines[0].glyphs[4].column);
    EXPECT_EQ(4, lines[0].glyphs[4].columns);
    // Four normal blanks and two large characters of four columns: 4 + 2 * 4 = 12.
    EXPECT_EQ(12, lines[0].columns);
    EXPECT_TRUE(lines[1].rule);
    EXPECT_TRUE(lines[1].glyphs.empty());
    EXPECT_EQ(Size::kMedium, lines[2].height);
    EXPECT_EQ(2, lines[2].glyphs[2].column);
    EXPECT_EQ(4, lines[2].glyphs[3].column);
    // Not alone on its line, "`=`" is text.
    EXPECT_FALSE(lines[3].rule);
    EXPECT_EQ("`=` x", Text(lines[3]));
    EXPECT_EQ(d.controlBytes + d.glyphBytes, stream.size());
    EXPECT_EQ(printout::LineHeight(lines[0]), 24.0);
    EXPECT_EQ(printout::LineHeight(lines[2]), 18.0);
    // The third line starts below the large title (24) and the rule (12).
    EXPECT_EQ(printout::LineTops(d.pages[0])[2], printout::kTopMargin + 24 + 12);
}

TEST(PrintStream, FormFeedsEndPagesAndPaperFollowsTheLongestLine) {
    const std::string wide(81, 'w');
    // Page by page: "one", 80 columns, nothing, then two lines. No form feed ends the last page
    // and no newline its last line, yet both count.
    const Document d = Parse("one\n\f" + std::string(80, 'n') + "\n\f\f" + wide + "\nlast");
    ASSERT_EQ(4u, d.pages.size());
    // A form feed straight after a newline adds no empty line.
    EXPECT_EQ(1u, d.pages[0].lines.size());
    EXPECT_FALSE(d.pages[1].Wide());
    EXPECT_EQ(684.0, printout::PaperFor(d.pages[1]).width);
    // Two form feeds in a row leave an empty page between them; they aren't merged.
    EXPECT_TRUE(d.pages[2].lines.empty());
    EXPECT_TRUE(d.pages[3].Wide());
    EXPECT_EQ(2u, d.pages[3].lines.size());
    const printout::Paper paper = printout::PaperFor(d.pages[3]);
    EXPECT_EQ(132, paper.carriage);
    // The 132 columns are centred: each side margin is half of what the paper leaves over.
    EXPECT_NEAR((paper.width - 132 * 7.2) / 2, paper.left, 1e-9);
    EXPECT_TRUE(Parse(std::string()).pages.empty());
}

// The carriage holds 132 columns and the form 60 normal lines: more goes
// on in the next line, on the next sheet.
TEST(PrintStream, LongLinesWrapAndLongPagesContinue) {
    // The Chinese character needs two columns and only one is left after 131, so it moves to the
    // next line whole.
    const Document d = Parse(std::string(131, 'x') + "中yz\n");
    ASSERT_EQ(2u, d.pages[0].lines.size());
    EXPECT_EQ(131u, d.pages[0].lines[0].glyphs.size());
    EXPECT_EQ(0, d.pages[0].lines[1].glyphs[0].column);
    EXPECT_EQ(U'中', d.pages[0].lines[1].glyphs[0].code);

    // Exactly 132 columns still fit.
    EXPECT_EQ(1u, Parse(std::string(130, 'x') + "中\n").pages[0].lines.size());

    std::string many;
    for (int i = 0; i < 61; ++i) many += "l\n";
    const Document tall = Parse(many + "\f");
    ASSERT_EQ(2u, tall.pages.size());
    EXPECT_EQ(60u, tall.pages[0].lines.size());
    EXPECT_EQ(1u, tall.pages[1].lines.size());
}

// Nothing is dropped: bytes that are no character show as substitutes of
// their width.
TEST(PrintStream, BytesThatAreNoCharacterBecomeSubstitutes) {
    const std::string stream = std::string("a\x01") + "\xA6\xBC" + "\x80" + "b" + "\xFF";
    const Document d = Parse(stream);
    const auto& glyphs = d.pages.at(0).lines.at(0).glyphs;
    ASSERT_EQ(6u, glyphs.size());
    EXPECT_TRUE(glyphs[1].substitute);
    EXPECT_EQ(1, glyphs[1].columns);
    EXPECT_TRUE(glyphs[2].substitute);
    // The pair gives one substitute two columns wide, not two of one column.
    EXPECT_EQ(2, glyphs[2].columns);
    EXPECT_EQ(2, glyphs[2].bytes);
    EXPECT_TRUE(glyphs[3].substitute);
    EXPECT_EQ(1, glyphs[3].columns);
    // The byte 0x80 stands alone: it doesn't take the b after it as its second half.
    EXPECT_EQ(U'b', glyphs[4].code);
    EXPECT_TRUE(glyphs[5].substitute);
    // Even the 0x01 counts as a glyph byte, since it is shown: 1 + 1 + 2 + 1 + 1 + 1 = 7.
    EXPECT_EQ(stream.size(), d.glyphBytes);
}

TEST(PrintStream, BoxDrawingCharactersHaveArms) {
    using namespace printout;
    const Document d = Parse(std::string("┏━┳┓┃╋┫┗┻┛┣─"));
    const auto& glyphs = d.pages.at(0).lines.at(0).glyphs;
    ASSERT_EQ(12u, glyphs.size());
    // One entry for each character of the string above, in the same order. Only the last, a light
    // line, lacks kArmHeavy.
    const std::uint8_t expected[] = {
        kArmRight | kArmDown | kArmHeavy,
        kArmLeft | kArmRight | kArmHeavy,
        kArmLeft | kArmRight | kArmDown | kArmHeavy,
        kArmLeft | kArmDown | kArmHeavy,
        kArmUp | kArmDown | kArmHeavy,
        kArmLeft | kArmRight | kArmUp | kArmDown | kArmHeavy,
        kArmLeft | kArmUp | kArmDown | kArmHeavy,
        kArmRight | kArmUp | kArmHeavy,
        kArmLeft | kArmRight | kArmUp | kArmHeavy,
        kArmLeft | kArmUp | kArmHeavy,
        kArmRight | kArmUp | kArmDown | kArmHeavy,
        kArmLeft | kArmRight,
    };
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(expected[i], glyphs[i].arms) << i;
    // A character that draws no box has no arms at all.
    EXPECT_EQ(0, BoxArms(U'中'));
}

}  // namespace

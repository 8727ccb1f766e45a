// The virtual printer's reading of a printer byte stream: the bytes exactly
// as the system sends them to the printer port, turned into pages of
// positioned characters, box-drawing pieces and rules, and the geometry of
// the paper they are printed on. Drawing is left to the renderer; this part
// has no dependency beyond the C library (its GB2312 conversion).
//
// The stream:
//   - GB2312 text: a byte with bit 7 set followed by another is one Chinese
//     character two columns wide; any other printable byte one column.
//     Bytes that are no GB2312 character (an unassigned pair, a lone high
//     byte, a control byte) are kept as a visible substitute of their width.
//   - LF ends a line, FF a page (one page per form feed); CR goes back to
//     column 0 of the same line; TAB to the next multiple of 8.
//   - 0x60 0x40 0x44 0x5F 0x60: large title text (the organisation's name);
//     0x60 0x40 0x44 0x3E 0x60: medium title text (the report's title);
//     0x60 0x40 0x41: normal text again. Title text takes two columns a
//     byte (four for a Chinese character) and a taller line.
//   - a line consisting of 0x60 0x3D 0x60: a rule across the carriage.
//   - the box-drawing characters ─ │ ┌ ┐ └ ┘ ├ ┤ ┬ ┴ ┼ and their heavy forms
//     ━ ┃ ┏ ┓ ┗ ┛ ┣ ┫ ┳ ┻ ╋ are lines from the middle of their cell to its
//     edges, so that neighbouring cells and lines join.
// The carriage is 132 columns wide; a longer line goes on in the next line,
// and a page longer than the form goes on on the next sheet, as a printer
// on continuous paper does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace printout {

enum class Size : std::uint8_t { kNormal = 0, kMedium = 1, kLarge = 2 };

// Arms of a box-drawing character.
enum Arm : std::uint8_t { kArmLeft = 1, kArmRight = 2, kArmUp = 4, kArmDown = 8, kArmHeavy = 16 };

struct Glyph {
    int column = 0;     // first printer column
    int columns = 1;    // columns it takes
    char32_t code = 0;  // Unicode character (0 for a substitute)
    Size size = Size::kNormal;
    std::uint8_t arms = 0;   // box-drawing arms; 0 for text
    std::uint8_t bytes = 1;  // stream bytes it stands for
    bool substitute = false;
};

struct Line {
    std::vector<Glyph> glyphs;
    bool rule = false;
    Size height = Size::kNormal;  // the largest size on the line
    int columns = 0;              // the column after its last glyph
};

struct Page {
    std::vector<Line> lines;
    int columns = 0;  // the longest line
    bool Wide() const;
};

struct Document {
    std::vector<Page> pages;
    std::size_t controlBytes = 0;  // bytes of LF, FF, CR, TAB and control strings
    std::size_t glyphBytes = 0;    // bytes shown as glyphs or substitutes
};

constexpr int kNormalColumns = 80;
constexpr int kWideColumns = 132;

// The Unicode character of a GB2312 pair, 0 when the pair is none.
char32_t DecodeGb2312(std::uint8_t first, std::uint8_t second);
// The arms of a box-drawing character, 0 for any other.
std::uint8_t BoxArms(char32_t code);

Document Parse(const std::uint8_t* data, std::size_t size);
Document Parse(const std::string& bytes);

// Paper and positions in PDF points (1/72 inch). Columns are 1/10 inch,
// normal lines 1/6 inch; normal paper is 9.5 x 11 inches, wide paper
// 14 7/8 x 11, the carriage centred on it.
constexpr double kColumnWidth = 7.2;
constexpr double kRowUnit = 6.0;  // a normal line is 2 units, medium 3, large 4
constexpr double kPaperHeight = 792.0;
constexpr double kTopMargin = 36.0;
constexpr double kBottomMargin = 36.0;

struct Paper {
    double width;
    double height;
    double left;   // x of column 0
    int carriage;  // columns of the carriage (80 or 132)
};

Paper PaperFor(const Page& page);
double LineHeight(const Line& line);
// y of the top of each line of the page, and the line's height.
std::vector<double> LineTops(const Page& page);

}  // namespace printout

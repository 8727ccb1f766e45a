/*
 * Turns a printer byte stream into pages of glyphs placed on a column grid, then derives paper
 * size and line positions from a finished page. Parser takes one item at a time: glyphs gather in
 * the current line, closed lines in the current page, closed pages in the document that Parse
 * returns. The column, the height used on the form and the text size carry over between items.
 * Pagination and geometry both measure lines with Units, so the two must stay in agreement.
 */
#include "PrintStream.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace printout {

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kTab = 0x09;
// Line units that fit between the margins: (792 - 36 - 36) / 6 = 120, which is 60 normal lines or
// 30 large ones.
constexpr int kFormUnits = static_cast<int>((kPaperHeight - kTopMargin - kBottomMargin) / kRowUnit);

constexpr std::uint8_t kLargeOn[] = {0x60, 0x40, 0x44, 0x5F, 0x60};
constexpr std::uint8_t kMediumOn[] = {0x60, 0x40, 0x44, 0x3E, 0x60};
constexpr std::uint8_t kNormal[] = {0x60, 0x40, 0x41};
constexpr std::uint8_t kRule[] = {0x60, 0x3D, 0x60};

// GB2312 rows 1..94 by cells 1..94, as EUC bytes 0xA1..0xFE.
class Gb2312Table {
  public:
    Gb2312Table() {
        codes_.fill(0);
        iconv_t cd = iconv_open("UTF-32LE", "GB2312");
        // Without a converter the table stays all zero, so every pair decodes to 0 and is shown as
        // a substitute.
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (int row = 0; row < 94; ++row) {
            for (int cell = 0; cell < 94; ++cell) {
                char in[2] = {static_cast<char>(0xA1 + row), static_cast<char>(0xA1 + cell)};
                unsigned char out[8] = {};
                char* inPointer = in;
                char* outPointer = reinterpret_cast<char*>(out);
                std::size_t inLeft = 2, outLeft = sizeof out;
                // Resets the conversion state, so that a pair that failed cannot affect the next
                // one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // One UTF-32 character fills 4 of the 8 output bytes. Any other outcome leaves the
                // entry at 0, the mark of an unassigned pair.
                if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) ==
                        static_cast<std::size_t>(-1) ||
                    inLeft != 0 || outLeft != 4) {
                    continue;
                }
                codes_[static_cast<std::size_t>(row * 94 + cell)] =
                    static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
            }
        }
        iconv_close(cd);
    }
    char32_t At(std::uint8_t first, std::uint8_t second) const {
        // The parser pairs bytes from 0x80 up, so values below 0xA1 do arrive here and must not
        // reach the index. The pair 0xB0 0xA1 gives 15 * 94 + 0 = 1410.
        if (first < 0xA1 || first > 0xFE || second < 0xA1 || second > 0xFE) return 0;
        return codes_[static_cast<std::size_t>((first - 0xA1) * 94 + (second - 0xA1))];
    }

  private:
    std::array<char32_t, 94 * 94> codes_;
};

const Gb2312Table& Table() {
    // Built on the first lookup and kept for the rest of the run, so the 8836 conversions happen
    // once.
    static const Gb2312Table table;
    return table;
}

int Units(Size size) {
    switch (size) {
        case Size::kMedium:
            return 3;
        case Size::kLarge:
            return 4;
        default:
            return 2;
    }
}

bool At(const std::uint8_t* data, std::size_t size, std::size_t i, const std::uint8_t* what,
        std::size_t length) {
    // Needs i <= size, since the subtraction is unsigned. The length test comes first and keeps
    // memcmp inside the data when a sequence is cut off at the end.
    return size - i >= length && std::memcmp(data + i, what, length) == 0;
}

class Parser {
  public:
    Document Run(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size;) i += Step(data, size, i);
        // Input may stop without a line feed or form feed. What is pending is closed here, while a
        // stream ending in a form feed gets no extra blank page.
        if (!line_.glyphs.empty() || line_.rule) EndLine();
        if (!page_.lines.empty()) EndPage();
        // Moves the result out, so a Parser serves for one run only.
        return std::move(document_);
    }

  private:
    // Takes the item at i; returns the number of bytes it took.
    std::size_t Step(const std::uint8_t* data, std::size_t size, std::size_t i) {
        const std::uint8_t b = data[i];
        if (b == 0x60) {
            if (At(data, size, i, kLargeOn, sizeof kLargeOn))
                return Control(sizeof kLargeOn, Size::kLarge);
            if (At(data, size, i, kMediumOn, sizeof kMediumOn))
                return Control(sizeof kMediumOn, Size::kMedium);
            if (At(data, size, i, kNormal, sizeof kNormal))
                return Control(sizeof kNormal, Size::kNormal);
            const std::size_t after = i + sizeof kRule;
            // The rule sequence counts only on a line with nothing on it yet and directly before a
            // line feed, a form feed or the end. Elsewhere its bytes print as ordinary characters.
            if (line_.glyphs.empty() && !line_.rule && At(data, size, i, kRule, sizeof kRule) &&
                (after == size || data[after] == kLineFeed || data[after] == kFormFeed)) {
                line_.rule = true;
                document_.controlBytes += sizeof kRule;
                return sizeof kRule;
            }
        }
        switch (b) {
            case kLineFeed:
                ++document_.controlBytes;
                EndLine();
                return 1;
            case kFormFeed:
                ++document_.controlBytes;
                // A pending line is closed first so that it lands on the page being ended. The
                // page itself is closed even when empty, so two form feeds in a row yield a blank
                // page.
                if (!line_.glyphs.empty() || line_.rule) EndLine();
                EndPage();
                return 1;
            case kCarriageReturn:
                ++document_.controlBytes;
                column_ = 0;
                return 1;
            case kTab: {
                ++document_.controlBytes;
                // Column 3 goes to 8, and column 8 to 16. From column 128 on the next stop would
                // be 136, past the carriage, so the line wraps instead.
                const int next = (column_ / 8 + 1) * 8;
                if (next >= kWideColumns) {
                    Wrap();
                } else {
                    column_ = next;
                }
                return 1;
            }
            default:
                break;
        }
        // Medium and large text are equally wide; they differ only in line height.
        const int width = size_ == Size::kNormal ? 1 : 2;
        Glyph glyph;
        glyph.size = size_;
        if (b >= 0x80 && i + 1 < size && data[i + 1] >= 0x80) {
            glyph.bytes = 2;
            glyph.columns = 2 * width;
            glyph.code = DecodeGb2312(b, data[i + 1]);
            glyph.substitute = glyph.code == 0;
            glyph.arms = BoxArms(glyph.code);
        } else {
            glyph.bytes = 1;
            glyph.columns = width;
            if (b < 0x20 || b >= 0x7F) {
                glyph.substitute = true;
            } else {
                glyph.code = b;
            }
        }
        // Each byte is counted once, here or in controlBytes, so the two totals add up to the
        // input size.
        document_.glyphBytes += glyph.bytes;
        Place(glyph);
        return glyph.bytes;
    }

    std::size_t Control(std::size_t length, Size size) {
        // The size stays in force across line and page ends until another size sequence arrives.
        size_ = size;
        document_.controlBytes += length;
        return length;
    }

    void Place(Glyph glyph) {
        // Wrapping must come before the column is assigned, because it resets the column to 0. A
        // two-column glyph at column 131 would end at 133 and so moves whole to the next line.
        if (column_ + glyph.columns > kWideColumns) Wrap();
        glyph.column = column_;
        column_ += glyph.columns;
        // A carriage return can move the column back for overprinting, so the widest extent is
        // kept rather than the last one.
        line_.columns = std::max(line_.columns, column_);
        if (static_cast<int>(glyph.size) > static_cast<int>(line_.height))
            line_.height = glyph.size;
        line_.glyphs.push_back(glyph);
    }

    // A line too long for the carriage goes on in the next line.
    void Wrap() { EndLine(); }

    void EndLine() {
        // An empty line takes normal height even while title text is switched on. With 118 units
        // used, a large line makes 122 and opens a new page, where a normal one just fits.
        const int units = line_.rule ? 2 : Units(line_.height);
        // The form is full: the printer goes on on the next sheet.
        if (units_ + units > kFormUnits && !page_.lines.empty()) EndPage();
        units_ += units;
        page_.columns = std::max(page_.columns, line_.columns);
        page_.lines.push_back(std::move(line_));
        line_ = Line{};
        column_ = 0;
    }

    void EndPage() {
        document_.pages.push_back(std::move(page_));
        page_ = Page{};
        units_ = 0;
    }

    Document document_;
    Page page_;
    Line line_;
    int column_ = 0;
    int units_ = 0;
    Size size_ = Size::kNormal;
};

}  // namespace

bool Page::Wide() const { return columns > kNormalColumns; }

char32_t DecodeGb2312(std::uint8_t first, std::uint8_t second) { return Table().At(first, second); }

// The result combines arm bits, with the heavy bit added for thick forms: '┏' gives right, down
// and heavy, 2 + 8 + 16 = 26.
std::uint8_t BoxArms(char32_t code) {
    constexpr std::uint8_t L = kArmLeft, R = kArmRight, U = kArmUp, D = kArmDown, H = kArmHeavy;
    switch (code) {
        case U'─':
            return L | R;
        case U'━':
            return L | R | H;
        case U'│':
            return U | D;
        case U'┃':
            return U | D | H;
        case U'┌':
            return R | D;
        case U'┏':
            return R | D | H;
        case U'┐':
            return L | D;
        case U'┓':
            return L | D | H;
        case U'└':
            return R | U;
        case U'┗':
            return R | U | H;
        case U'┘':
            return L | U;
        case U'┛':
            return L | U | H;
        case U'├':
            return U | D | R;
        case U'┣':
            return U | D | R | H;
        case U'┤':
            return U | D | L;
        case U'┫':
            return U | D | L | H;
        case U'┬':
            return L | R | D;
        case U'┳':
            return L | R | D | H;
        case U'┴':
            return L | R | U;
        case U'┻':
            return L | R | U | H;
        case U'┼':
            return L | R | U | D;
        case U'╋':
            return L | R | U | D | H;
        default:
            return 0;
    }
}

Document Parse(const std::uint8_t* data, std::size_t size) {
    Parser parser;
    return parser.Run(data, size);
}

Document Parse(const std::string& bytes) {
    return Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Paper PaperFor(const Page& page) {
    Paper paper{};
    paper.height = kPaperHeight;
    if (page.Wide()) {
        paper.width = 14.875 * 72;
        paper.carriage = kWideColumns;
    } else {
        paper.width = 9.5 * 72;
        paper.carriage = kNormalColumns;
    }
    // Splits the spare width evenly: (684 - 576) / 2 = 54 points on normal paper, (1071 - 950.4) /
    // 2 = 60.3 on wide.
    paper.left = (paper.width - paper.carriage * kColumnWidth) / 2;
    return paper;
}

double LineHeight(const Line& line) { return (line.rule ? 2 : Units(line.height)) * kRowUnit; }

std::vector<double> LineTops(const Page& page) {
    std::vector<double> tops;
    tops.reserve(page.lines.size());
    // Positions run downward from the top edge of the sheet. A large line followed by a normal one
    // gives 36 and 60.
    double y = kTopMargin;
    for (const Line& line : page.lines) {
        tops.push_back(y);
        y += LineHeight(line);
    }
    return tops;
}

}  // namespace printout

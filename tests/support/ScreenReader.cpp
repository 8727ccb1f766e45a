/*
 * Turns pixels back into text by exact bitmap lookup. ReadCell reduces a cell to the bits of one
 * colour, and TextAt looks these bits up in two indexes, one made from the built-in font and one
 * from the DOT file, both built on first use and kept for the process. TextIsAt and ShowsText
 * compare what TextAt finds with the wanted text, using TextCells to know how far to read. The
 * colour functions work from pixel counts instead and need no glyphs.
 */
#include "ScreenReader.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "TestMachine.h"
#include "screen/AsciiFont.h"

namespace testing_support {

namespace {

using CellBits = std::array<std::uint8_t, 16>;   // 8 x 16, one byte a row
using GlyphBits = std::array<std::uint8_t, 32>;  // 16 x 16, two bytes a row

bool IsBlank(const CellBits& bits) {
    for (std::uint8_t b : bits) {
        if (b != 0) return false;
    }
    return true;
}

// Bit 7 of a row byte is the leftmost pixel, so column 3 sets 0x80 >> 3 = 0x10. Only exact matches
// of fg count as ink. Pixels beyond the screen are skipped and stay 0, so a cell may hang over an
// edge or lie wholly outside.
CellBits ReadCell(const platform::Framebuffer& fb, int x, int y, int fg) {
    CellBits bits{};
    for (int row = 0; row < 16; ++row) {
        const int py = y + row;
        if (py < 0 || py >= platform::kScreenHeight) continue;
        for (int column = 0; column < 8; ++column) {
            const int px = x + column;
            if (px < 0 || px >= platform::kScreenWidth) continue;
            if (fb.Get(px, py) == fg) bits[row] |= static_cast<std::uint8_t>(0x80 >> column);
        }
    }
    return bits;
}

// Blank glyphs are left out, so a blank cell is not found here and TextAt has to turn it into a
// space itself.
const std::map<CellBits, char>& AsciiIndex() {
    static const std::map<CellBits, char> index = [] {
        std::map<CellBits, char> m;
        for (int code = 0; code < 128; ++code) {
            CellBits bits;
            std::copy(AsciiFont + code * 16, AsciiFont + code * 16 + 16, bits.begin());
            if (!IsBlank(bits)) m.emplace(bits, static_cast<char>(code));  // lowest code wins
        }
        return m;
    }();
    return index;
}

// Every non-blank record of the rows DOT holds (1..9 and 16..94), keyed by
// its bits; the record number follows the text drawing's formula.
const std::map<GlyphBits, std::uint16_t>& DotIndex() {
    // A file that cannot be opened gives an empty vector and so an empty index, without an error.
    // The result is kept, so a DOT file that appears after the first call is not picked up by this
    // process.
    static const std::map<GlyphBits, std::uint16_t> index = [] {
        std::map<GlyphBits, std::uint16_t> m;
        std::ifstream in(BuiltDotPath(), std::ios::binary);
        std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        for (int row = 1; row <= 94; ++row) {
            if (row >= 10 && row <= 15) continue;
            for (int column = 1; column <= 94; ++column) {
                // Records count from 0. Row 1, column 1 is record 0 and row 9, column 94 is record
                // 845; row 16, column 1 is 16 * 94 + 1 - 391 = 1114, which starts at byte 35648.
                const long record =
                    row < 16 ? (row - 1) * 94 + (column - 1) : row * 94 + column - 391;
                const std::size_t offset = static_cast<std::size_t>(record) * 32;
                // In a file that ends early, records not wholly present are passed over and the
                // others still get indexed.
                if (offset + 32 > file.size()) continue;
                GlyphBits bits;
                bool blank = true;
                for (int i = 0; i < 32; ++i) {
                    bits[i] = static_cast<std::uint8_t>(file[offset + i]);
                    blank = blank && bits[i] == 0;
                }
                if (blank) continue;
                // Row 16, column 1 gives 0xB0A1, lead byte high. emplace keeps the entry already
                // there, and rows and columns rise, so of identical glyphs the lowest code stays.
                m.emplace(bits, static_cast<std::uint16_t>((0xA0 + row) << 8 | (0xA0 + column)));
            }
        }
        return m;
    }();
    return index;
}

// Returns how many of the cell's 128 pixels lie on the screen, 0 when none do. The mask keeps the
// index inside the 16 counters.
int ColourCount(const platform::Framebuffer& fb, int x, int y, std::array<int, 16>& counts) {
    counts.fill(0);
    int total = 0;
    for (int py = y; py < y + 16; ++py) {
        for (int px = x; px < x + 8; ++px) {
            if (px < 0 || py < 0 || px >= platform::kScreenWidth || py >= platform::kScreenHeight)
                continue;
            ++counts[fb.Get(px, py) & 0x0F];
            ++total;
        }
    }
    return total;
}

}  // namespace

// Walks from left to right and takes two cells for a Chinese character, otherwise one. The last
// cell has no right neighbour inside the range, so it can only become a space, an ASCII byte or
// '?'.
std::string TextAt(const platform::Framebuffer& fb, int x, int y, int cells, int fg) {
    const auto& ascii = AsciiIndex();
    const auto& dot = DotIndex();
    std::string text;
    int i = 0;
    while (i < cells) {
        const CellBits left = ReadCell(fb, x + 8 * i, y, fg);
        const auto asciiLeft = ascii.find(left);
        if (i + 1 < cells) {
            const CellBits right = ReadCell(fb, x + 8 * (i + 1), y, fg);
            GlyphBits glyph;
            for (int row = 0; row < 16; ++row) {
                glyph[2 * row] = left[row];
                glyph[2 * row + 1] = right[row];
            }
            // Two blank cells skip the lookup and yield one space; the second cell is then tried
            // again as the left half of the next pair.
            const auto chinese = IsBlank(left) && IsBlank(right) ? dot.end() : dot.find(glyph);
            // A blank left half followed by an ASCII glyph reads as a space and
            // that letter; a Chinese glyph whose left half has no ink (such
            // as 【) is still read as one character.
            const bool asciiPair =
                IsBlank(left) ? ascii.count(right) != 0
                              : asciiLeft != ascii.end() && (IsBlank(right) || ascii.count(right) != 0);
            if (chinese != dot.end() && !asciiPair) {
                text += static_cast<char>(chinese->second >> 8);
                text += static_cast<char>(chinese->second & 0xFF);
                i += 2;
                continue;
            }
        }
        text += IsBlank(left) ? ' ' : (asciiLeft != ascii.end() ? asciiLeft->second : '?');
        ++i;
    }
    return text;
}

// The bytes B0 A1 41 count 2 + 1 = 3 cells. Reading p[1] stays inside the string because p[0] is
// not the terminator; a high byte right before the end counts one cell.
int TextCells(const char* text) {
    int cells = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        if ((p[0] & 0x80) && (p[1] & 0x80)) {
            cells += 2;
            p += 2;
        } else {
            cells += 1;
            p += 1;
        }
    }
    return cells;
}

// Reads only as many cells as the text takes, so whatever stands to the right of it does not
// matter.
bool TextIsAt(const platform::Framebuffer& fb, int x, int y, const char* text, int fg) {
    return TextAt(fb, x, y, TextCells(text), fg) == text;
}

// Returns -1 for a cell wholly beyond the screen. On a tie, such as 64 pixels each of colours 2
// and 7, the strict comparison keeps the lower number, 2.
int BackgroundAt(const platform::Framebuffer& fb, int x, int y) {
    std::array<int, 16> counts;
    if (ColourCount(fb, x, y, counts) == 0) return -1;
    int best = 0;
    for (int c = 1; c < 16; ++c) {
        if (counts[c] > counts[best]) best = c;
    }
    return best;
}

// Beyond the screen every count is 0, so the result is -1 there too. Ties go to the lower colour
// number, as for the background.
int ForegroundAt(const platform::Framebuffer& fb, int x, int y) {
    const int background = BackgroundAt(fb, x, y);
    std::array<int, 16> counts;
    ColourCount(fb, x, y, counts);
    int best = -1;
    for (int c = 0; c < 16; ++c) {
        if (c != background && counts[c] > 0 && (best < 0 || counts[c] > counts[best])) best = c;
    }
    return best;
}

::testing::AssertionResult ShowsText(const platform::Framebuffer& fb, int x, int y,
                                     const char* text, int fg) {
    const std::string found = TextAt(fb, x, y, TextCells(text), fg);
    if (found == text) return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure();
    result << "at (" << x << ", " << y << ") in colour " << fg << " expected \"" << GbToUtf8(text)
           << "\" but found \"" << GbToUtf8(found) << "\" (first cell: "
           << "background " << BackgroundAt(fb, x, y) << ", foreground " << ForegroundAt(fb, x, y)
           << ")";
    // With an empty index no Chinese character can match, so the message names the file the glyphs
    // come from.
    if (DotIndex().empty()) result << "; no glyphs in " << BuiltDotPath();
    return result;
}

// Converts one character at a time, so a code that iconv rejects costs only itself and the rest of
// the text stays readable. If iconv_open fails, pairs are written in hex and printable ASCII still
// comes through.
std::string GbToUtf8(const std::string& gb) {
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    std::string out;
    char hex[16];
    for (std::size_t i = 0; i < gb.size();) {
        const auto b1 = static_cast<unsigned char>(gb[i]);
        const bool pair =
            i + 1 < gb.size() && (b1 & 0x80) && (static_cast<unsigned char>(gb[i + 1]) & 0x80);
        if (!pair) {
            if (b1 >= 0x20 && b1 < 0x7F) {
                out += static_cast<char>(b1);
            } else {
                std::snprintf(hex, sizeof hex, "<%02X>", b1);
                out += hex;
            }
            ++i;
            continue;
        }
        char in[2] = {gb[i], gb[i + 1]};
        char utf8[8];
        char* inPtr = in;
        char* outPtr = utf8;
        std::size_t inLeft = 2, outLeft = sizeof utf8;
        bool converted = false;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            // Puts the descriptor back to its initial state, so a pair that failed before has no
            // effect on this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Counts as converted only when iconv reports no error and has used both bytes. It
            // moves outPtr past what it wrote, which marks the end for the append below.
            converted =
                iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                inLeft == 0;
        }
        if (converted) {
            out.append(utf8, outPtr);
        } else {
            std::snprintf(hex, sizeof hex, "<%02X%02X>", b1, static_cast<unsigned char>(gb[i + 1]));
            out += hex;
        }
        i += 2;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

}  // namespace testing_support

/*
 * Reads the built DOT file and unifont.hex once each, on first use, and turns both into 32-byte
 * arrays that tests can compare directly. DotRecord computes a record number from a two-byte code
 * and leaves the slicing to DotRecordAt, while GbToUnicode supplies the key for Unifont's parsed
 * map. Missing data comes back as blank or zero, not as an error, so callers must check for it.
 */
#include "FontFiles.h"

#include <iconv.h>

#include <fstream>
#include <iterator>

#include "TestMachine.h"

namespace fonts_test {

const std::vector<std::uint8_t>& DotBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(testing_support::BuiltDotPath(), std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    }();
    return bytes;
}

Glyph DotRecordAt(std::size_t offset) {
    Glyph g{};
    const auto& dot = DotBytes();
    if (offset + 32 <= dot.size())
        std::copy(dot.begin() + offset, dot.begin() + offset + 32, g.begin());
    return g;
}

Glyph DotRecord(int b1, int b2) {
    const int row = (b1 & 0x7F) - 0x20;
    const int column = (b2 & 0x7F) - 0x20;
    // Rows below 16 are packed from record 0, so row 9, column 94 is 845. From row 16 on the
    // second formula applies, starting at 16 * 94 + 1 - 391 = 1114.
    const long record = row < 16 ? (row - 1) * 94 + (column - 1) : row * 94 + column - 391;
    return DotRecordAt(static_cast<std::size_t>(record) * 32);
}

UnifontGlyph Unifont(char32_t code) {
    static const std::map<char32_t, UnifontGlyph> font = [] {
        std::map<char32_t, UnifontGlyph> m;
        std::ifstream in(MARKET_UNIFONT_HEX);
        std::string line;
        while (std::getline(in, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string digits = line.substr(colon + 1);
            // Two hex digits make a byte: 32 digits are 16 rows of one byte, 64 are 16 rows of
            // two. Narrow glyphs therefore do not suit Ink, which expects two bytes a row.
            if (digits.size() != 32 && digits.size() != 64) continue;
            UnifontGlyph g;
            g.width = digits.size() == 32 ? 8 : 16;
            for (std::size_t i = 0; i < digits.size() / 2; ++i) {
                g.bits[i] =
                    static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
            }
            m[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = g;
        }
        return m;
    }();
    const auto it = font.find(code);
    return it == font.end() ? UnifontGlyph{} : it->second;
}

Glyph AsRecord(const UnifontGlyph& glyph) { return glyph.bits; }

char32_t GbToUnicode(int b1, int b2) {
    static const iconv_t cd = iconv_open("UTF-32LE", "GB2312");
    char in[2] = {static_cast<char>(b1), static_cast<char>(b2)};
    unsigned char out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 2, outLeft = 4;
    // Resets the shared descriptor, so that an earlier failed conversion cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        outLeft != 0)
        return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// For x = 10, y = 3 this tests byte 7 with mask 0x20.
bool Ink(const Glyph& g, int x, int y) { return g[2 * y + x / 8] & (0x80 >> (x % 8)); }

bool IsBlank(const Glyph& g) {
    for (auto b : g) {
        if (b != 0) return false;
    }
    return true;
}

std::string Picture(const Glyph& g) {
    std::string s = "\n";
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) s += Ink(g, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

}  // namespace fonts_test

// makedot UNIFONT.hex DOT
//
// Writes the glyph file DOT: a headerless file of 32-byte records, one for
// every GB2312 code of rows 1..94 (16 rows of two bytes, bit 7 leftmost),
// at the record number the text drawing computes from the code:
//   rows 1..15:  (row - 1) * 94 + (column - 1)
//   rows 16..94: row * 94 + column - 391
// so rows 10..15, which GB2312 leaves empty, share their records with the
// start of row 16. Glyphs come from GNU Unifont through glibc's GB2312
// table; codes GB2312 leaves empty get a blank record, except five of our
// own: a check mark at A5FA and the four positions of a turning wheel at
// A6B9, A6BC, A6BA, A6BB (in the order the wheel shows them). A6BC is also
// the row pointer of lists, so it is a solid right-pointing triangle.
//
// Unifont draws some GB2312 symbols (Greek, Cyrillic, pinyin, arrows, box
// drawing) 8 pixels wide; the system always gives a Chinese code 16. Box
// drawing (U+2500..U+257F) is stretched by doubling every column, so that
// lines run on from cell to cell in report tables; the others are centred.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Record = std::array<std::uint8_t, 32>;

constexpr int kRecordCount = 94 * 94 + 94 - 391 + 1;  // through row 94, column 94

int RecordNumber(int row, int column) {
    return row < 16 ? (row - 1) * 94 + (column - 1) : row * 94 + column - 391;
}

struct UnifontGlyph {
    int width = 0;  // 0: not in the font; otherwise 8 or 16
    std::array<std::uint8_t, 32> bits{};
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the Basic Multilingual Plane of unifont.hex ("XXXX:" and 32 or 64 hex
// digits a line). Malformed lines are skipped and counted.
bool ReadUnifont(const char* path, std::vector<UnifontGlyph>& font, int& malformed) {
    std::ifstream in(path);
    if (!in) return false;
    font.assign(0x10000, UnifontGlyph{});
    malformed = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (line.empty()) continue;
        if (colon == std::string::npos || colon == 0 || colon > 6) {
            ++malformed;
            continue;
        }
        unsigned long code = 0;
        bool ok = true;
        for (std::size_t i = 0; i < colon; ++i) {
            const int d = HexDigit(line[i]);
            ok = ok && d >= 0;
            code = code * 16 + (d < 0 ? 0 : d);
        }
        const std::size_t digits = line.size() - colon - 1;
        if (!ok || (digits != 32 && digits != 64)) {
            ++malformed;
            continue;
        }
        if (code > 0xFFFF) continue;
        UnifontGlyph glyph;
        glyph.width = digits == 32 ? 8 : 16;
        for (std::size_t i = 0; i < digits / 2 && ok; ++i) {
            const int hi = HexDigit(line[colon + 1 + 2 * i]);
            const int lo = HexDigit(line[colon + 2 + 2 * i]);
            ok = hi >= 0 && lo >= 0;
            glyph.bits[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        if (!ok) {
            ++malformed;
            continue;
        }
        font[code] = glyph;
    }
    return true;
}

// The Unicode character of a GB2312 code, or 0 when GB2312 leaves it empty.
char32_t GbToUnicode(iconv_t cd, int row, int column) {
    char in[2] = {static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + column)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 || outLeft != sizeof out - 4) {
        return 0;
    }
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Spreads the 8 bits of b over 16, each pixel twice.
std::uint16_t DoubleColumns(std::uint8_t b) {
    std::uint16_t wide = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & (1 << i)) wide |= static_cast<std::uint16_t>(3u << (2 * i));
    }
    return wide;
}

Record FromRows(const std::array<std::uint16_t, 16>& rows) {
    Record r{};
    for (int y = 0; y < 16; ++y) {
        r[2 * y] = static_cast<std::uint8_t>(rows[y] >> 8);
        r[2 * y + 1] = static_cast<std::uint8_t>(rows[y] & 0xFF);
    }
    return r;
}

Record Widen(const UnifontGlyph& glyph, char32_t code) {
    const bool boxDrawing = code >= 0x2500 && code <= 0x257F;
    std::array<std::uint16_t, 16> rows{};
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t b = glyph.bits[y];
        rows[y] = boxDrawing ? DoubleColumns(b) : static_cast<std::uint16_t>(b << 4);
    }
    return FromRows(rows);
}

Record FromArt(const char* const art[16]) {
    std::array<std::uint16_t, 16> rows{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (art[y][x] == '#') rows[y] |= static_cast<std::uint16_t>(0x8000 >> x);
        }
    }
    return FromRows(rows);
}

bool Ink(const Record& r, int x, int y) { return r[2 * y + x / 8] & (0x80 >> (x % 8)); }

// The glyph turned a quarter clockwise about the cell's centre.
Record TurnClockwise(const Record& r) {
    std::array<std::uint16_t, 16> rows{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The pixel that lands on (x, y) came from (y, 15 - x).
            if (Ink(r, y, 15 - x)) rows[y] |= static_cast<std::uint16_t>(0x8000 >> x);
        }
    }
    return FromRows(rows);
}

constexpr const char* kCheckMark[16] = {
    "................", "................", ".............##.", "............###.",
    "...........###..", "..........###...", ".........###....", ".##.....###.....",
    ".###...###......", "..###.###.......", "...#####........", "....###.........",
    ".....#..........", "................", "................", "................",
};

// The wheel pointing right: a solid triangle, the row pointer of lists.
constexpr const char* kPointerRight[16] = {
    "................", "..#.............", "..###...........", "..#####.........",
    "..#######.......", "..#########.....", "..###########...", "..#############.",
    "..###########...", "..#########.....", "..#######.......", "..#####.........",
    "..###...........", "..#.............", "................", "................",
};

void Put(std::vector<Record>& dot, int b1, int b2, const Record& r) {
    dot[RecordNumber(b1 - 0xA0, b2 - 0xA0)] = r;
}

}  // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: makedot UNIFONT.hex DOT\n"
        "Builds the glyph file DOT (16x16 glyphs of the GB2312 characters) from GNU\n"
        "Unifont's unifont.hex (Debian package unifont).\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<UnifontGlyph> font;
    int malformed = 0;
    errno = 0;
    if (!ReadUnifont(argv[1], font, malformed)) {
        std::fprintf(stderr, "makedot: cannot read %s: %s\n", argv[1],
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    iconv_t cd = iconv_open("UTF-32LE", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("makedot: iconv_open GB2312");
        return 1;
    }

    std::vector<Record> dot(kRecordCount, Record{});
    int characters = 0, widened = 0, boxDrawing = 0, missing = 0;
    for (int row = 1; row <= 94; ++row) {
        if (row >= 10 && row <= 15) continue;  // empty in GB2312; records belong to row 16
        for (int column = 1; column <= 94; ++column) {
            const char32_t code = GbToUnicode(cd, row, column);
            if (code == 0) continue;
            ++characters;
            const UnifontGlyph& glyph = code <= 0xFFFF ? font[code] : UnifontGlyph{};
            Record& record = dot[RecordNumber(row, column)];
            if (glyph.width == 0) {
                ++missing;
                std::fprintf(stderr, "makedot: no glyph for %02X%02X (U+%04X)\n", 0xA0 + row,
                             0xA0 + column, static_cast<unsigned>(code));
            } else if (glyph.width == 8) {
                ++widened;
                if (code >= 0x2500 && code <= 0x257F) ++boxDrawing;
                record = Widen(glyph, code);
            } else {
                std::copy(glyph.bits.begin(), glyph.bits.end(), record.begin());
            }
        }
    }
    iconv_close(cd);

    Put(dot, 0xA5, 0xFA, FromArt(kCheckMark));
    const Record right = FromArt(kPointerRight);
    const Record down = TurnClockwise(right);
    const Record left = TurnClockwise(down);
    const Record up = TurnClockwise(left);
    // The wheel shows A6B9, A6BC, A6BA, A6BB in turn: up, right, down, left.
    Put(dot, 0xA6, 0xB9, up);
    Put(dot, 0xA6, 0xBC, right);
    Put(dot, 0xA6, 0xBA, down);
    Put(dot, 0xA6, 0xBB, left);

    // Write beside the target and rename, so an interrupted build never
    // leaves a short DOT behind.
    const std::string target = argv[2];
    const std::string temporary = target + ".tmp";
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const Record& r : dot) out.write(reinterpret_cast<const char*>(r.data()), r.size());
        out.close();
        if (!out) {
            std::fprintf(stderr, "makedot: cannot write %s: %s\n", temporary.c_str(),
                         std::strerror(errno != 0 ? errno : EIO));
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "makedot: cannot write %s: %s\n", target.c_str(),
                     std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf(
        "makedot: made the glyph file %s from %s: %d GB2312 characters, %d widened from 8 to "
        "16 pixels (%d box drawing doubled, %d centred), %d without a glyph, %d malformed font "
        "lines; %d records\n",
        target.c_str(), argv[1], characters, widened, boxDrawing, widened - boxDrawing, missing,
        malformed, kRecordCount);
    return 0;
}

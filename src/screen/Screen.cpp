#include "screen/Screen.h"

#include <cstdio>
#include <cstring>

#include "platform/Machine.h"
#include "screen/AsciiFont.h"

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// The raster operation DrawHLine combines with; only FillRectRop changes it,
// and it puts back replace before returning.
int currentRop = kRopReplace;

// The last Chinese glyph read from "DOT", shared by all text drawing. When a
// read fails the characters are drawn from whatever it still holds.
std::uint8_t glyphBuffer[32] = {};

const std::uint8_t kShadeColours[4] = {0, 8, 7, 15};

std::uint8_t* Pixels() { return platform::TheMachine().framebuffer.data(); }

// Lines compare their start as unsigned 16-bit numbers, so a negative
// coordinate counts as beyond the screen rather than being clipped at 0.
bool StartsOffScreen(int x, int y) {
    return static_cast<std::uint16_t>(x) >= kScreenWidth ||
           static_cast<std::uint16_t>(y) >= kScreenHeight;
}

std::uint8_t Combine(std::uint8_t old, int colour, int rop) {
    const std::uint8_t c = static_cast<std::uint8_t>(colour) & 0x0F;
    switch (rop & 3) {
        case kRopAnd:
            return old & c;
        case kRopOr:
            return old | c;
        case kRopXor:
            return old ^ c;
        default:
            return c;
    }
}

bool IsHighByte(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

bool IsHanzi(const char* p) { return IsHighByte(p[0]) && IsHighByte(p[1]); }

// Glyph pixels are clipped one by one: text may start anywhere, even partly
// off the screen.
void PutPixel(int px, int py, int colour) {
    if (px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) return;
    Pixels()[py * kScreenWidth + px] = static_cast<std::uint8_t>(colour) & 0x0F;
}

void FillCell(int x, int y, int width, int colour) {
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < width; ++col) PutPixel(x + col, y + row, colour);
}

// bytesPerRow is 1 for an ASCII glyph, 2 for a Chinese one.
void PlotGlyph(int x, int y, const std::uint8_t* glyph, int bytesPerRow, int colour) {
    for (int row = 0; row < 16; ++row) {
        for (int b = 0; b < bytesPerRow; ++b) {
            const std::uint8_t bits = glyph[row * bytesPerRow + b];
            for (int bit = 0; bit < 8; ++bit)
                if (bits & (0x80 >> bit)) PutPixel(x + b * 8 + bit, y + row, colour);
        }
    }
}

// Draws the character at p (the pairing rule decides whether it is one byte
// or two) and returns its width in pixels. bg < 0 draws transparently.
// A lone byte of 0x80..0xFF has no glyph: it takes one cell and shows as a
// blank (the background, or nothing when transparent).
int DrawChar(int x, int y, const char* p, int fg, int bg) {
    if (IsHanzi(p)) {
        const std::uint8_t* glyph =
            LoadHanziGlyph(static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]));
        if (bg >= 0) FillCell(x, y, 16, bg);
        PlotGlyph(x, y, glyph, 2, fg);
        return 16;
    }
    if (bg >= 0) FillCell(x, y, 8, bg);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) PlotGlyph(x, y, AsciiGlyph(c), 1, fg);
    return 8;
}

void DrawBlanks(int& x, int y, int count, int fg, int bg) {
    for (; count > 0; --count) x += DrawChar(x, y, " ", fg, bg);
}

// The cell-limited walk shared by the field operations: never starts a
// Chinese character in the last cell. A padded field also stops when a
// Chinese character leaves exactly one cell, so that cell becomes a blank even
// if ASCII follows; right-aligned text goes on with ASCII there.
// Returns the cells left over.
int DrawCells(int& x, int y, const char* text, int fg, int bg, int cells,
              bool stopAtLastCellAfterHanzi) {
    const char* p = text;
    int n = cells;
    while (*p != '\0' && n > 0) {
        if (IsHanzi(p)) {
            if (n == 1) break;
            x += DrawChar(x, y, p, fg, bg);
            p += 2;
            n -= 2;
            if (n == 1 && stopAtLastCellAfterHanzi) break;
        } else {
            x += DrawChar(x, y, p, fg, bg);
            p += 1;
            n -= 1;
        }
    }
    return n;
}

void DrawString(int x, int y, const char* text, int fg, int bg) {
    for (const char* p = text; *p != '\0';) {
        const bool hanzi = IsHanzi(p);
        x += DrawChar(x, y, p, fg, bg);
        p += hanzi ? 2 : 1;
    }
}

}  // namespace

void DrawHLine(int x, int y, int width, int colour) {
    if (StartsOffScreen(x, y) || width <= 0) return;
    const int left = static_cast<std::uint16_t>(x);
    const int top = static_cast<std::uint16_t>(y);
    const int end = left + width > kScreenWidth ? kScreenWidth : left + width;
    std::uint8_t* row = Pixels() + top * kScreenWidth;
    for (int px = left; px < end; ++px) row[px] = Combine(row[px], colour, currentRop);
}

void FillRect(int x, int y, int width, int height, int colour) {
    for (int r = y; r < y + height; ++r) DrawHLine(x, r, width, colour);
}

void FillRectRop(int x, int y, int width, int height, int colour, int rop) {
    currentRop = rop & 3;
    FillRect(x, y, width, height, colour);
    currentRop = kRopReplace;
}

void DrawShadedHLine(int x, int y, int width, int colour, int shade) {
    if (StartsOffScreen(x, y) || width <= 0) return;
    const int left = static_cast<std::uint16_t>(x);
    const int top = static_cast<std::uint16_t>(y);
    const int end = left + width > kScreenWidth ? kScreenWidth : left + width;
    const std::uint8_t line = static_cast<std::uint8_t>(colour) & 0x0F;
    const std::uint8_t second = kShadeColours[shade & 3];
    std::uint8_t* row = Pixels() + top * kScreenWidth;
    for (int px = left; px < end; ++px) row[px] = ((px + top) & 1) ? line : second;
}

void DrawShadedVLine(int x, int y, int height, int colour, int shade) {
    if (StartsOffScreen(x, y) || height <= 0) return;
    const int left = static_cast<std::uint16_t>(x);
    const int top = static_cast<std::uint16_t>(y);
    const int end = top + height > kScreenHeight ? kScreenHeight : top + height;
    const std::uint8_t line = static_cast<std::uint8_t>(colour) & 0x0F;
    const std::uint8_t second = kShadeColours[shade & 3];
    std::uint8_t* pixels = Pixels();
    for (int py = top; py < end; ++py)
        pixels[py * kScreenWidth + left] = ((left + py) & 1) ? line : second;
}

void DrawText(int x, int y, const char* text, int colour) { DrawString(x, y, text, colour, -1); }

void DrawTextOpaque(int x, int y, const char* text, int fg, int bg) {
    DrawString(x, y, text, fg, bg & 0x0F);
}

void DrawTextField(int x, int y, const char* text, int fg, int bg, int cells) {
    bg &= 0x0F;
    const int left = DrawCells(x, y, text, fg, bg, cells, true);
    DrawBlanks(x, y, left, fg, bg);
}

void DrawTextRightAligned(int x, int y, const char* text, int fg, int bg, int cells) {
    bg &= 0x0F;
    const int length = static_cast<int>(std::strlen(text));
    if (length < cells) {
        DrawBlanks(x, y, cells - length, fg, bg);
        cells = length;
    }
    DrawCells(x, y, text, fg, bg, cells, false);
}

const std::uint8_t* AsciiGlyph(int c) { return AsciiFont + (c & 0x7F) * 16; }

std::uint32_t DotRecordNumber(std::uint8_t b1, std::uint8_t b2) {
    const std::int32_t row = (b1 & 0x7F) - 0x20;
    const std::int32_t column = (b2 & 0x7F) - 0x20;
    // Rows 10..15 of GB2312 are empty and have no records in the file.
    const std::int32_t record = row < 16 ? (row - 1) * 94 + (column - 1) : row * 94 + column - 391;
    return static_cast<std::uint32_t>(record);
}

const std::uint8_t* LoadHanziGlyph(std::uint8_t b1, std::uint8_t b2) {
    // Every character is read afresh: open, seek, read, close, no cache.
    std::FILE* file = std::fopen("DOT", "rb");
    if (file == nullptr) return glyphBuffer;
    const std::uint32_t offset = DotRecordNumber(b1, b2) * 32u;
    std::uint8_t record[32];
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
        std::fread(record, 1, sizeof record, file) == sizeof record) {
        std::memcpy(glyphBuffer, record, sizeof record);
    }
    std::fclose(file);
    return glyphBuffer;
}

void GlyphBufferReset() { std::memset(glyphBuffer, 0, sizeof glyphBuffer); }

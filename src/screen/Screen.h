// Drawing primitives and glyph text on the 640 x 480 16-colour screen.
//
// Coordinates are pixels; colours are palette indexes 0..15; texts are
// NUL-terminated GB2312 byte strings (a byte with bit 7 set followed by
// another such byte is one 16-pixel Chinese character, any other byte one
// 8-pixel ASCII character). All drawing goes to TheMachine().framebuffer.
#pragma once

#include <cstdint>

// Raster operations of FillRectRop (rop & 3).
enum RasterOp : int { kRopReplace = 0, kRopAnd = 1, kRopOr = 2, kRopXor = 3 };

void DrawHLine(int x, int y, int width, int colour);
void FillRect(int x, int y, int width, int height, int colour);
void FillRectRop(int x, int y, int width, int height, int colour, int rop);
// shade: 0 black, 1 dark grey, 2 light grey, 3 white; a pixel (px, py) takes
// the line colour when px + py is odd and the shade colour when it is even.
void DrawShadedHLine(int x, int y, int width, int colour, int shade);
void DrawShadedVLine(int x, int y, int height, int colour, int shade);

void DrawText(int x, int y, const char* text, int colour);
void DrawTextOpaque(int x, int y, const char* text, int fg, int bg);
// Exactly `cells` 8-pixel cells: the text, cut before a Chinese character
// that would not fit, then blanks. A Chinese character that leaves exactly one
// cell ends the text there: that cell is a blank even if ASCII follows.
// A lone byte of 0x80..0xFF (not followed by another) takes one cell and
// shows as a blank cell, in every text operation.
void DrawTextField(int x, int y, const char* text, int fg, int bg, int cells);
// A text shorter (in bytes) than the field is preceded by blanks; a longer one
// is cut where the cells run out, never starting a Chinese character in the
// last cell (which then stays as it was: nothing is padded after the text).
void DrawTextRightAligned(int x, int y, const char* text, int fg, int bg, int cells);

// The 16 bytes of the built-in 8 x 16 glyph of code c (0..127).
const std::uint8_t* AsciiGlyph(int c);
// Reads the glyph of (b1, b2) from the file "DOT" of the current directory
// into the shared glyph buffer and returns the buffer. When the file cannot
// be read the buffer keeps the last glyph read (blank at first).
const std::uint8_t* LoadHanziGlyph(std::uint8_t b1, std::uint8_t b2);
// The record number of (b1, b2) in "DOT" (its byte offset is 32 times it).
std::uint32_t DotRecordNumber(std::uint8_t b1, std::uint8_t b2);
// Blanks the shared glyph buffer, as it is when the program starts (tests use
// it between cases).
void GlyphBufferReset();

// Reads glyph text back off the framebuffer: "what text, in which colour,
// stands at (x, y)?", so that tests can check screens by their words.
//
// A cell is 8 x 16 pixels with its top-left pixel at the position given.
// The pixels of the foreground colour in a cell form a bitmap; a bitmap
// equal to an AsciiFont glyph is that ASCII byte, and the bitmap of two
// cells equal to a record of the built DOT file (BuiltDotPath()) is that
// Chinese character's two GB2312 bytes. Ambiguities are settled so:
//   - a cell without foreground pixels is a space (also the halves of a
//     blank Chinese glyph such as the ideographic space);
//   - codes whose DOT glyphs are identical read as the lowest of them;
//   - two cells that are each an ASCII glyph read as ASCII even if together
//     they match a Chinese glyph;
//   - a cell that matches nothing reads as '?'.
// Pixels beyond the screen count as background. The DOT glyphs are indexed
// once per process; without a built DOT file no Chinese text is recognised.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Machine.h"

namespace testing_support {

// GB2312 bytes of `cells` cells from (x, y), read in colour fg. A Chinese
// character counts two cells and is only recognised when both are inside.
std::string TextAt(const platform::Framebuffer& fb, int x, int y, int cells, int fg);

// Number of cells a GB2312 text takes (pairing rule: two bytes with bit 7
// set are one Chinese character of two cells; any other byte is one cell).
int TextCells(const char* gb2312Text);

// True when exactly gb2312Text stands at (x, y) in colour fg.
bool TextIsAt(const platform::Framebuffer& fb, int x, int y, const char* gb2312Text, int fg);

// The colour that covers most of the 8 x 16 cell at (x, y): the background
// of a text cell, since a glyph never inks the larger part of a cell.
int BackgroundAt(const platform::Framebuffer& fb, int x, int y);

// The most frequent colour of the cell other than its background, or -1
// when the cell is all one colour.
int ForegroundAt(const platform::Framebuffer& fb, int x, int y);

// For EXPECT_TRUE / ASSERT_TRUE: TextIsAt, and on failure a message with
// the expected and the found text (UTF-8) and the cell's colours.
::testing::AssertionResult ShowsText(const platform::Framebuffer& fb, int x, int y,
                                     const char* gb2312Text, int fg);

// GB2312 to UTF-8 for messages. Codes without a Unicode character (our own
// glyphs A5FA, A6B9..A6BC) and stray bytes are written as <XXXX> / <XX>.
std::string GbToUtf8(const std::string& gb2312);

}  // namespace testing_support

// The 16-colour EGA palette and how the text cursor of the resident Chinese
// system appears over the screen. Shared by the window and the PNG frames so
// that a frame shows exactly what the window shows.
#pragma once

#include <cstdint>

#include "platform/Machine.h"

namespace platform {

// 0xRRGGBB of palette indexes 0..15.
extern const std::uint32_t kEgaPalette[16];

// Where the cursor bar lies, in pixels, already clipped to the screen.
struct CursorBar {
    int x = 0, y = 0, width = 0, height = 0;
};

// The cursor is a 2-pixel bar in the last two pixel rows of the 16-pixel
// cell at text row * 18, column * 8 (the Chinese system's rows are 18 pixels
// apart); start line 32 makes it two cells wide, anything else one. False
// when the cursor is hidden or lies wholly off the screen.
bool CursorBarOf(const CursorOverlay& cursor, CursorBar& bar);

// The bar is drawn by inverting the palette index (index ^ 15), so it shows
// white on black and black on white, as the Chinese system's XOR cursor did.
constexpr std::uint8_t CursorPixel(std::uint8_t index) { return (index ^ 0x0F) & 0x0F; }

// Copies the framebuffer into out (640 * 480 indexes) with the cursor drawn in.
void ComposeScreen(const Framebuffer& framebuffer, const CursorOverlay& cursor, std::uint8_t* out);

}  // namespace platform

// Framed pop-up windows that give back the screen they covered.
#pragma once

#include <cstdint>

#include "screen/SaveHeap.h"

enum WindowStyle : std::uint8_t {
    kWindowShadow = 0x80,  // drop shadow 8 pixels right, 16 down
    kWindowNoSave = 0x08,  // background not saved; closing repaints
};

struct Window {
    std::uint8_t style;
    std::int16_t isOpen;
    std::int16_t x, y;
    std::int16_t width, height;  // shadow not included
    std::int16_t colour;
    SaveAddress saved;
};

// style: bit 7 shadow, bit 3 no save, style & 0x77 the frame kind (0 plain,
// 1 raised, 2 sunken, 3 ridge; 4 and above plain). The window starts closed.
// Null when memory is exhausted; every operation below accepts null and then
// behaves as for a window whose opening failed.
Window* WindowCreate(int x, int y, int width, int height, int colour, int style);
// Saves the area (window plus shadow) into the save-under store, then paints
// frame and shadow. 0 on success or when already open (nothing is saved or
// drawn again); -1 when the background cannot be saved: nothing is drawn and
// the window stays closed.
int WindowOpen(Window* window);
// Gives back the saved area and its store block; a no-save window is painted
// over with FrameRaised in colour 7 instead. Nothing when not open.
void WindowClose(Window* window);
// Closes the window if it is open and frees the record.
void WindowDestroy(Window* window);

// Window-relative drawing: the content origin is (x + 8, y + 8). Text is
// drawn only while the window is open.
void WindowText(Window* window, int dx, int dy, const char* text, int colour);
void WindowTextOpaque(Window* window, int dx, int dy, const char* text, int fg, int bg);
void WindowTextField(Window* window, int dx, int dy, const char* text, int fg, int bg, int cells);
// Draws whether or not the window is open.
void WindowFillRop(Window* window, int dx, int dy, int width, int height, int colour, int rop);

// Frame painters: all but FramePlain fill the interior and draw four rings of
// shaded lines, so the frame is 4 pixels wide on every side.

void FramePlain(int x, int y, int width, int height, int colour);
void FrameRaised(int x, int y, int width, int height, int colour);
void FrameSunken(int x, int y, int width, int height, int colour);
void FrameRidge(int x, int y, int width, int height, int colour);

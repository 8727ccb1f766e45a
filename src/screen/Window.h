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

Window* WindowCreate(int x, int y, int width, int height, int colour, int style);
// 0 on success or when already open; -1 when the background cannot be saved.
int WindowOpen(Window* window);
void WindowClose(Window* window);
void WindowDestroy(Window* window);

// Window-relative drawing: the content origin is (x + 8, y + 8). Text is
// drawn only while the window is open.
void WindowText(Window* window, int dx, int dy, const char* text, int colour);
void WindowTextOpaque(Window* window, int dx, int dy, const char* text, int fg, int bg);
void WindowTextField(Window* window, int dx, int dy, const char* text, int fg, int bg, int cells);
void WindowFillRop(Window* window, int dx, int dy, int width, int height, int colour, int rop);

void FramePlain(int x, int y, int width, int height, int colour);
void FrameRaised(int x, int y, int width, int height, int colour);
void FrameSunken(int x, int y, int width, int height, int colour);
void FrameRidge(int x, int y, int width, int height, int colour);

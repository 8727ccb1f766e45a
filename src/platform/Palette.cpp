/*
 * Works out where the text cursor lies and lays it over a copy of the screen, so that the
 * framebuffer itself stays free of it.
 */
#include "platform/Palette.h"

#include <algorithm>
#include <cstring>

namespace platform {

const std::uint32_t kEgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

bool CursorBarOf(const CursorOverlay& cursor, CursorBar& bar) {
    if (!cursor.Visible()) return false;
    const int x0 = cursor.column * 8;
    const int y0 = cursor.row * 18 + 14;
    // Clipping decides the result: a wide cursor in column 79 spans 632 to 648 and is cut to 8
    // pixels, while row 26 gives y0 = 482 against y1 = 480, so no bar is left.
    const int x1 = std::min(kScreenWidth, x0 + (cursor.startLine == 32 ? 16 : 8));
    const int y1 = std::min(kScreenHeight, y0 + 2);
    if (x0 >= x1 || y0 >= y1) return false;
    bar = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

void ComposeScreen(const Framebuffer& framebuffer, const CursorOverlay& cursor, std::uint8_t* out) {
    std::memcpy(out, framebuffer.data(), kScreenPixels);
    CursorBar bar;
    if (!CursorBarOf(cursor, bar)) return;
    for (int y = bar.y; y < bar.y + bar.height; ++y)
        for (int x = bar.x; x < bar.x + bar.width; ++x)
            out[y * kScreenWidth + x] = CursorPixel(out[y * kScreenWidth + x]);
}

}  // namespace platform

#include "screen/Window.h"

#include <new>

#include "screen/Screen.h"

namespace {

// Shades per side, in ring drawing order: top, right, bottom, left.
struct RingShades {
    int top, right, bottom, left;
};

// Four rings of shaded lines around a filled interior, from the innermost
// (i = 0) to the outermost, which lies on the rectangle's own edge pixels.
// The checkerboard of the shaded lines is the same on every side, so the
// corners join without seams.
template <typename ShadesOfRing>
void PaintFrame(int x, int y, int width, int height, int colour, ShadesOfRing shadesOf) {
    FillRect(x + 4, y + 4, width - 8, height - 8, colour);
    for (int i = 0; i < 4; ++i) {
        const RingShades s = shadesOf(i);
        DrawShadedHLine(x + 3 - i, y + 3 - i, width - 6 + 2 * i, colour, s.top);
        DrawShadedVLine(x + width - 4 + i, y + 3 - i, height - 6 + 2 * i, colour, s.right);
        DrawShadedHLine(x + 3 - i, y + height - 4 + i, width - 6 + 2 * i, colour, s.bottom);
        DrawShadedVLine(x + 3 - i, y + 3 - i, height - 6 + 2 * i, colour, s.left);
    }
}

int FrameKind(std::uint8_t style) {
    const int kind = style & 0x77;
    return kind < 4 ? kind : 0;
}

// The area a window saves: itself, plus the shadow 8 pixels to the right and
// 16 below when it has one.
int SavedWidth(const Window& w) { return w.width + ((w.style & kWindowShadow) ? 8 : 0); }
int SavedHeight(const Window& w) { return w.height + ((w.style & kWindowShadow) ? 16 : 0); }

}  // namespace

void FramePlain(int x, int y, int width, int height, int colour) {
    FillRect(x, y, width, height, colour);
}

void FrameRaised(int x, int y, int width, int height, int colour) {
    PaintFrame(x, y, width, height, colour, [](int) { return RingShades{3, 1, 0, 2}; });
}

void FrameSunken(int x, int y, int width, int height, int colour) {
    PaintFrame(x, y, width, height, colour, [](int) { return RingShades{0, 2, 3, 1}; });
}

void FrameRidge(int x, int y, int width, int height, int colour) {
    PaintFrame(x, y, width, height, colour, [](int i) { return RingShades{i, 3 - i, 3 - i, i}; });
}

Window* WindowCreate(int x, int y, int width, int height, int colour, int style) {
    Window* window = new (std::nothrow) Window;
    if (window == nullptr) return nullptr;
    window->style = static_cast<std::uint8_t>(style);
    window->isOpen = 0;
    window->x = static_cast<std::int16_t>(x);
    window->y = static_cast<std::int16_t>(y);
    window->width = static_cast<std::int16_t>(width);
    window->height = static_cast<std::int16_t>(height);
    window->colour = static_cast<std::int16_t>(colour);
    window->saved = 0;
    return window;
}

int WindowOpen(Window* window) {
    // A window that could not be created behaves like one whose opening failed.
    if (window == nullptr) return -1;
    if (window->isOpen) return 0;
    Window& w = *window;
    if (!(w.style & kWindowNoSave)) {
        const SaveAddress saved = SaveHeapAlloc(SaveRectSize(w.x, SavedWidth(w), SavedHeight(w)));
        if (saved == 0) return -1;
        w.saved = saved;
        SaveRect(w.x, w.y, SavedWidth(w), SavedHeight(w), saved);
    }
    switch (FrameKind(w.style)) {
        case 1:
            FrameRaised(w.x, w.y, w.width, w.height, w.colour);
            break;
        case 2:
            FrameSunken(w.x, w.y, w.width, w.height, w.colour);
            break;
        case 3:
            FrameRidge(w.x, w.y, w.width, w.height, w.colour);
            break;
        default:
            FramePlain(w.x, w.y, w.width, w.height, w.colour);
            break;
    }
    if (w.style & kWindowShadow) {
        FillRect(w.x + w.width, w.y + 16, 8, w.height - 16, 0);
        FillRect(w.x + 8, w.y + w.height, w.width, 16, 0);
    }
    w.isOpen = 1;
    return 0;
}

void WindowClose(Window* window) {
    if (window == nullptr || !window->isOpen) return;
    Window& w = *window;
    if (w.style & kWindowNoSave) {
        // Nothing was saved: the bar-like windows are painted over in the
        // panel grey instead (their shadow area, if any, is left alone).
        FrameRaised(w.x, w.y, w.width, w.height, 7);
    } else {
        RestoreRect(w.x, w.y, SavedWidth(w), SavedHeight(w), w.saved);
        SaveHeapFree(w.saved);
        w.saved = 0;
    }
    w.isOpen = 0;
}

void WindowDestroy(Window* window) {
    if (window == nullptr) return;
    WindowClose(window);
    delete window;
}

void WindowText(Window* window, int dx, int dy, const char* text, int colour) {
    if (window == nullptr || !window->isOpen) return;
    DrawText(window->x + 8 + dx, window->y + 8 + dy, text, colour);
}

void WindowTextOpaque(Window* window, int dx, int dy, const char* text, int fg, int bg) {
    if (window == nullptr || !window->isOpen) return;
    DrawTextOpaque(window->x + 8 + dx, window->y + 8 + dy, text, fg, bg);
}

void WindowTextField(Window* window, int dx, int dy, const char* text, int fg, int bg, int cells) {
    if (window == nullptr || !window->isOpen) return;
    DrawTextField(window->x + 8 + dx, window->y + 8 + dy, text, fg, bg, cells);
}

void WindowFillRop(Window* window, int dx, int dy, int width, int height, int colour, int rop) {
    if (window == nullptr) return;
    FillRectRop(window->x + 8 + dx, window->y + 8 + dy, width, height, colour, rop);
}

// The turning wheel of a wait window: the glyphs A6B9, A6BC, A6BA, A6BB at
// window-relative (64, 36), 12 on 7. The four glyphs are read from "DOT"
// once and kept as the 16 x 16 cells the opaque text operation would draw,
// so that a step is sixteen row copies and the wheel costs far less than
// the records it turns for.
#pragma once

#include <cstdint>

struct Window;

class TurningWheel {
  public:
    // window may be null (not created): the wheel then draws nothing. The
    // window must outlive the wheel.
    explicit TurningWheel(const Window* window);

    // Draws glyph g: 0 A6B9, 1 A6BC, 2 A6BA, 3 A6BB. Nothing is drawn while
    // the window is not open, as for any window text.
    void Draw(int g);

  private:
    const Window* window_;
    int x_ = 0, y_ = 0;
    // The part of the cell that lies on the screen (the text operations clip
    // pixel by pixel).
    int firstColumn_ = 0, lastColumn_ = 0, firstRow_ = 0, lastRow_ = 0;
    bool whole_ = false;  // the whole cell lies on the screen
    std::uint8_t* screen_ = nullptr;  // the framebuffer, while the wheel lasts
    std::uint8_t cells_[4][16][16];
};

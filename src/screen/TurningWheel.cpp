/*
 * Turns four glyphs into ready palette bytes once, then draws each step by copying rows straight
 * into the framebuffer. Position and clip bounds are also fixed at construction, so only the
 * window's open flag is looked at again on each draw.
 */
#include "screen/TurningWheel.h"

#include <algorithm>
#include <cstring>

#include "platform/Machine.h"
#include "screen/Screen.h"
#include "screen/Window.h"

namespace {
constexpr int kForeground = 12, kBackground = 7;
constexpr int kRelativeX = 64, kRelativeY = 36;
}  // namespace

TurningWheel::TurningWheel(const Window* window) : window_(window) {
    static const std::uint8_t kCodes[4][2] = {
        {0xA6, 0xB9}, {0xA6, 0xBC}, {0xA6, 0xBA}, {0xA6, 0xBB}};
    for (int g = 0; g < 4; ++g) {
        // The glyph buffer is shared, so each glyph must be expanded before the next load
        // overwrites it.
        const std::uint8_t* glyph = LoadHanziGlyph(kCodes[g][0], kCodes[g][1]);
        for (int row = 0; row < 16; ++row) {
            for (int col = 0; col < 16; ++col) {
                // Two bytes a row, leftmost pixel in bit 7: column 10 tests 0x20 of the second
                // byte.
                const bool ink = (glyph[row * 2 + col / 8] & (0x80 >> (col % 8))) != 0;
                cells_[g][row][col] = static_cast<std::uint8_t>(ink ? kForeground : kBackground);
            }
        }
    }
    if (window == nullptr) return;
    x_ = window->x + 8 + kRelativeX;
    y_ = window->y + 8 + kRelativeY;
    // With x_ = 630 the columns are 0 to 9; wholly off the screen, last is not above first.
    firstColumn_ = std::max(0, -x_);
    lastColumn_ = std::min(16, platform::kScreenWidth - x_);
    firstRow_ = std::max(0, -y_);
    lastRow_ = std::min(16, platform::kScreenHeight - y_);
    screen_ = platform::TheMachine().framebuffer.data();
    whole_ = firstColumn_ == 0 && lastColumn_ == 16 && firstRow_ == 0 && lastRow_ == 16;
}

void TurningWheel::Draw(int g) {
    // An empty column range must stop here, since a negative width would become a huge memcpy
    // size; an empty row range simply skips the loop.
    if (window_ == nullptr || !window_->isOpen || firstColumn_ >= lastColumn_) return;
    std::uint8_t* const screen = screen_;
    if (whole_) {
        // Rows of a constant size: the compiler makes each copy two moves
        // instead of a call, which a turn every second record notices.
        std::uint8_t* to = screen + y_ * platform::kScreenWidth + x_;
        for (int row = 0; row < 16; ++row, to += platform::kScreenWidth) {
            std::memcpy(to, cells_[g][row], 16);
        }
        return;
    }
    for (int row = firstRow_; row < lastRow_; ++row) {
        std::memcpy(screen + (y_ + row) * platform::kScreenWidth + x_ + firstColumn_,
                    &cells_[g][row][firstColumn_],
                    static_cast<std::size_t>(lastColumn_ - firstColumn_));
    }
}

// Pixel checks of ASCII text cells against the built-in 8 x 16 font, for
// the tests of the input controls and lists.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Machine.h"
#include "screen/Screen.h"

namespace controls_testing {

// True when the cells from (x, y) show exactly `text` (ASCII) in fg on bg.
inline ::testing::AssertionResult CellsShow(int x, int y, const std::string& text, int fg, int bg) {
    const platform::Framebuffer& fb = platform::TheMachine().framebuffer;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = AsciiGlyph(static_cast<unsigned char>(text[i]) & 0x7F);
        int cx = x + static_cast<int>(i) * 8;
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 8; ++c) {
                int want = (glyph[r] & (0x80 >> c)) ? fg : bg;
                int got = fb.Get(cx + c, y + r);
                if (got != want) {
                    return ::testing::AssertionFailure()
                           << "cell " << i << " ('" << text[i] << "') at (" << cx << ", " << y
                           << "): pixel (" << c << ", " << r << ") is " << got << ", want " << want;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// True when every pixel of the rectangle has the colour.
inline ::testing::AssertionResult AreaIs(int x, int y, int width, int height, int colour) {
    const platform::Framebuffer& fb = platform::TheMachine().framebuffer;
    for (int py = y; py < y + height; ++py) {
        for (int px = x; px < x + width; ++px) {
            if (fb.Get(px, py) != colour) {
                return ::testing::AssertionFailure() << "pixel (" << px << ", " << py << ") is "
                                                     << int(fb.Get(px, py)) << ", want " << colour;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<std::uint8_t> Snapshot() {
    const platform::Framebuffer& fb = platform::TheMachine().framebuffer;
    return std::vector<std::uint8_t>(fb.data(), fb.data() + platform::kScreenPixels);
}

}  // namespace controls_testing

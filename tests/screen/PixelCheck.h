// Small helpers for pixel-exact checks on the test machine's framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/Machine.h"

namespace pixel_check {

using Snapshot = std::vector<std::uint8_t>;

inline platform::Framebuffer& Screen() { return platform::TheMachine().framebuffer; }

inline Snapshot Take() {
    const std::uint8_t* p = Screen().data();
    return Snapshot(p, p + platform::kScreenPixels);
}

inline void Put(const Snapshot& s) { std::memcpy(Screen().data(), s.data(), s.size()); }

// A background holding every colour at every pixel position of a byte
// column, so that a copy that loses or moves a bit shows.
inline void FillPattern() {
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            Screen().Set(x, y, static_cast<std::uint8_t>((x * 7 + y * 3 + x / 16) % 16));
}

// Compares two whole screens and names the first differing pixel.
inline testing::AssertionResult SameScreen(const Snapshot& expected, const Snapshot& actual) {
    int diffs = 0, first = -1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            if (first < 0) first = static_cast<int>(i);
            ++diffs;
        }
    if (diffs == 0) return testing::AssertionSuccess();
    const int x = first % platform::kScreenWidth, y = first / platform::kScreenWidth;
    return testing::AssertionFailure()
           << diffs << " pixels differ, first at (" << x << ", " << y << "): expected "
           << int(expected[first]) << ", got " << int(actual[first]);
}

// The 8 x 16 (bytesPerRow 1) or 16 x 16 (bytesPerRow 2) cell at (x, y) shows
// the glyph: set bits in fg, the others in bg (bg < 0: the pixel must hold
// the value it has in `under`).
inline testing::AssertionResult CellShows(int x, int y, const std::uint8_t* glyph, int bytesPerRow,
                                          int fg, int bg, const Snapshot* under = nullptr) {
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 8 * bytesPerRow; ++col) {
            const bool set = glyph[row * bytesPerRow + col / 8] & (0x80 >> (col % 8));
            int want = set ? fg : bg;
            if (!set && bg < 0) want = (*under)[(y + row) * platform::kScreenWidth + (x + col)];
            const int got = Screen().Get(x + col, y + row);
            if (got != want)
                return testing::AssertionFailure()
                       << "cell at (" << x << ", " << y << "): pixel (" << x + col << ", "
                       << y + row << ") is " << got << ", expected " << want;
        }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult CellBlank(int x, int y, int width, int bg) {
    static const std::uint8_t kBlank[32] = {};
    return CellShows(x, y, kBlank, width / 8, 0, bg);
}

// The cell holds what it holds in `under`.
inline testing::AssertionResult CellUntouched(int x, int y, int width, const Snapshot& under) {
    static const std::uint8_t kBlank[32] = {};
    return CellShows(x, y, kBlank, width / 8, 0, -1, &under);
}

}  // namespace pixel_check

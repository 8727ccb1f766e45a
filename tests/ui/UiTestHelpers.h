// Small helpers shared by the menus-and-dialogs tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ScriptKeys.h"
#include "TestMachine.h"
#include "platform/Machine.h"
#include "screen/Keyboard.h"

namespace ui_test {

using Snapshot = std::vector<std::uint8_t>;

inline Snapshot TakeSnapshot(const platform::Framebuffer& fb) {
    return Snapshot(fb.data(), fb.data() + platform::kScreenPixels);
}

// Every colour at every position of a byte column, so that a box that does
// not give back exactly what it covered shows.
inline void FillPattern(platform::Framebuffer& fb) {
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            fb.Set(x, y, static_cast<std::uint8_t>((x * 7 + y * 3 + x / 16) % 16));
}

// Loads the keys as the script the key reader plays back.
inline void LoadKeys(const std::vector<KeyCode>& keys) { testing_support::LoadScriptKeys(keys); }

// A test machine with the built glyph file and a screen of every colour at
// every position, and a copy of that screen to compare with afterwards.
class PatternedScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        tm.InstallDot();
        FillPattern(tm.screen());
        before = TakeSnapshot(tm.screen());
    }

    testing_support::TestMachine tm;
    Snapshot before;
};

// Alarms sounded so far: each starts with a 1318 Hz tone and has four.
inline int Beeps(const testing_support::TestMachine& tm) {
    int high = 0;
    for (const testing_support::Tone& tone : tm.tones)
        if (tone.hertz == 1318) ++high;
    return high / 4;
}

}  // namespace ui_test

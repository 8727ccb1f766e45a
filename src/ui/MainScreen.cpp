#include "ui/MainScreen.h"

#include <cstring>

#include "screen/Screen.h"
#include "screen/Window.h"

namespace {

constexpr int kPanelColour = 7;
constexpr int kHintX = 8;
constexpr int kHintTop = 146;
constexpr int kHintLineHeight = 18;
constexpr int kHintLineBytes = 16;
constexpr int kHintColour = 9;

}  // namespace

void DrawMainScreen() {
    FrameRaised(0, 0, 640, 50, kPanelColour);      // title area and menu bar
    FrameRaised(144, 50, 496, 370, kPanelColour);  // work area
    FrameRaised(0, 50, 144, 70, kPanelColour);     // system status
    FrameRaised(0, 120, 144, 300, kPanelColour);   // hints
    FrameRaised(0, 420, 640, 30, kPanelColour);    // status line
    DrawTextField(32, 62, "系统状态", 0, kPanelColour, 8);
    DrawTextField(32, 128, "提示信息", 0, kPanelColour, 8);
}

void ShowHint(const char* text) {
    if (text == nullptr) text = "";
    const std::size_t length = std::strlen(text);
    // One line more than full lines: the tail (or, for an exact multiple of
    // 16, an empty line) is padded with blanks, which clears what a longer
    // earlier hint left there.
    for (std::size_t k = 0; k <= length / kHintLineBytes; ++k) {
        DrawTextField(kHintX, kHintTop + kHintLineHeight * static_cast<int>(k),
                      text + kHintLineBytes * k, kHintColour, kPanelColour, kHintLineBytes);
    }
}

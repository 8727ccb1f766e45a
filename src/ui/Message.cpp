#include "ui/Message.h"

#include <cstdio>
#include <cstring>

#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "ui/Help.h"

namespace {

constexpr int kMessageColour = 12;     // light red on the grey box
constexpr int kConfirmTextLimit = 70;  // bytes of question text in a prompt
constexpr int kConfirmHelpTopic = 3;

// The length of `text` cut to at most `limit` bytes without splitting a
// Chinese character (a byte with bit 7 set followed by another such byte).
std::size_t CutLength(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        const bool wide = (text[length] & 0x80) && (text[length + 1] & 0x80);
        const std::size_t step = wide ? 2 : 1;
        if (length + step > limit) break;
        length += step;
    }
    return length;
}

// The grey box of a message: `draw` writes its first line, the box asks for
// any key, sounds the alarm and waits for the key. Text is drawn only into
// an open window, so a box the save-under store could not hold shows
// nothing; the alarm and the key still follow.
template <typename Draw>
void AlarmBox(const Draw& draw) {
    Window* box = WindowCreate(160, 324, 448, 72, 7, 0x81);
    if (box != nullptr && WindowOpen(box) == 0) {
        draw(box);
        WindowText(box, 16, 36, "请按任一键继续...", kMessageColour);
    }
    Beep();
    ReadKey();
    if (box != nullptr) WindowDestroy(box);
}

}  // namespace

ErrorCode ShowError(ErrorCode code) {
    if (code == 0) return 0;
    AlarmBox([code](Window* box) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", code);
        WindowText(box, 16, 18, "错误 ", kMessageColour);
        WindowText(box, 56, 18, number, kMessageColour);
        WindowText(box, 80, 18, " :", kMessageColour);
        WindowText(box, 112, 18, ErrorMessage(code), kMessageColour);
    });
    return code;
}

bool UnsavedDialogue::CloseRequested() {
    AlarmBox([](Window* box) {
        WindowText(box, 16, 18, "正在进行的工作尚未存盘，再关闭一次窗口即退出", kMessageColour);
    });
    return false;
}

int ConfirmYesNo(const char* text, int defaultYes) {
    if (text == nullptr) text = "";
    char prompt[kConfirmTextLimit + 16];
    const std::size_t length = CutLength(text, kConfirmTextLimit);
    std::memcpy(prompt, text, length);
    std::snprintf(prompt + length, sizeof prompt - length, " [Y/N]?%s", defaultYes ? " Y" : " N");
    const int promptLength = static_cast<int>(std::strlen(prompt));

    // The box holds 51 cells of prompt; the system's own questions are far
    // shorter. A text near the 70-byte limit runs past the box, as it always
    // has, and what it draws there is not given back when the box closes.
    Window* box = WindowCreate(160, 248, 432, 72, 7, 0x81);
    if (box != nullptr && WindowOpen(box) == 0) WindowText(box, 16, 18, prompt, kMessageColour);
    // The prompt starts in text column 23, so its last byte, the default
    // letter, is in column length + 22.
    CursorShow();
    CursorMove(15, promptLength + 22);

    int answer = 0;
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kConfirmHelpTopic);
        const int letter = key & 0xFF;
        if (letter == 'Y' || letter == 'y') {
            answer = 1;
            break;
        }
        if (letter == 'N' || letter == 'n') {
            answer = 0;
            break;
        }
        if (key == kKeyEsc || key == kKeyEnter) {
            answer = 2;
            break;
        }
        Beep();
    }
    CursorHide();
    if (box != nullptr) WindowDestroy(box);
    return answer;
}

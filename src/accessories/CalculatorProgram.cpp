// calculat.com: a four-function calculator drawn inside the window the
// system framed for it (120, 118, 352, 178). At the window it takes digits,
// the point, + - * /, = or Enter, Backspace, C and Esc (which ends it, as
// does half a minute without a key). In a
// self-running demonstration nobody types, so it works one sum on its own
// face, key by key, and ends by itself.
#include <cstdio>

#include "accessories/Calculator.h"
#include "platform/Guest.h"
#include "screen/Screen.h"

namespace {

constexpr int kOriginX = 128, kOriginY = 126;  // the window's content origin
constexpr int kBody = 3;
constexpr std::uint16_t kEsc = 0x011B;
// At the window the calculator also ends by itself when nobody has typed for
// this long, so that a demonstration in a window goes on unattended.
constexpr std::uint32_t kIdleMs = 30000;

// The keys of the face, four rows of five.
const char kFace[4][5] = {
    {'7', '8', '9', '/', 'C'},
    {'4', '5', '6', '*', '<'},
    {'1', '2', '3', '-', ' '},
    {'0', '.', '=', '+', ' '},
};
constexpr int kKeyWidth = 48, kKeyHeight = 26;
constexpr int kFaceX = kOriginX + 40, kFaceY = kOriginY + 50;

const char* KeyLabel(char c) {
    static char label[2];
    if (c == '<') return "←";
    if (c == '*') return "×";
    if (c == '/') return "÷";
    label[0] = c;
    label[1] = '\0';
    return label;
}

void DrawKey(int row, int column, bool pressed) {
    char c = kFace[row][column];
    int x = kFaceX + kKeyWidth * column, y = kFaceY + kKeyHeight * row;
    if (c == ' ') return;
    FillRect(x, y, kKeyWidth - 6, kKeyHeight - 6, pressed ? 14 : 7);
    DrawHLine(x, y + kKeyHeight - 6, kKeyWidth - 6, 8);
    const char* label = KeyLabel(c);
    int width = (static_cast<unsigned char>(label[0]) & 0x80) ? 16 : 8;
    DrawText(x + (kKeyWidth - 6 - width) / 2, y + 2, label, c == 'C' ? 4 : 0);
}

void DrawFace(const Calculator& calculator, char pressed) {
    FillRect(kOriginX, kOriginY, 336, 162, kBody);
    DrawText(kOriginX + 120, kOriginY, "计 算 器", 14);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%c %16s",
                  calculator.Operation() ? calculator.Operation() : ' ',
                  calculator.Display().c_str());
    DrawTextField(kFaceX, kOriginY + 22, shown, 10, 0, 18);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) DrawKey(r, c, kFace[r][c] == pressed);
}

char KeyToFace(std::uint16_t key) {
    char c = static_cast<char>(key & 0xFF);
    if (c == '\r') return '=';
    if (c == '\b') return '<';
    return c;
}

}  // namespace

int main() {
    platform::Guest guest;
    platform::ScopedMachine scope(guest.machine());
    platform::Machine& machine = platform::TheMachine();

    Calculator calculator;
    DrawFace(calculator, 0);
    machine.Present();

    if (!guest.Interactive()) {
        // 1995 cases at 12.50 each.
        for (const char* k = "1995*12.5="; *k != '\0'; ++k) {
            machine.Sleep(300);
            // Noted like a typed key, so that a run that keeps frames shows it.
            machine.NoteKey(platform::KeySource::Live, static_cast<std::uint8_t>(*k));
            calculator.Press(*k);
            DrawFace(calculator, *k);
            machine.Sleep(150);
            DrawFace(calculator, 0);
        }
        machine.Sleep(2000);
        return 0;
    }
    for (;;) {
        std::uint16_t key = guest.WaitKeyFor(kIdleMs);
        if (key == kEsc || key == 0) return 0;
        char c = KeyToFace(key);
        if (!calculator.Press(c)) continue;
        DrawFace(calculator, c);
        machine.Present();
        machine.Sleep(120);
        DrawFace(calculator, 0);
        machine.Present();
    }
}

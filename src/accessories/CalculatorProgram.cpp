// calculat.com: a four-function calculator drawn inside the window the
// system framed for it (120, 118, 352, 178). At the window it takes digits,
// the point, + - * /, = or Enter, Backspace, C and Esc (which ends it). In a
// self-running demonstration nobody types, so it works one sum on its own
// face, key by key, and ends by itself.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Guest.h"
#include "screen/Screen.h"

namespace {

constexpr int kOriginX = 128, kOriginY = 126;  // the window's content origin
constexpr int kBody = 3;
constexpr std::uint16_t kEsc = 0x011B;

// The keys of the face, four rows of five.
const char kFace[4][5] = {
    {'7', '8', '9', '/', 'C'},
    {'4', '5', '6', '*', '<'},
    {'1', '2', '3', '-', ' '},
    {'0', '.', '=', '+', ' '},
};
constexpr int kKeyWidth = 48, kKeyHeight = 26;
constexpr int kFaceX = kOriginX + 40, kFaceY = kOriginY + 50;

class Calculator {
public:
    // Feeds one key; false when the key means nothing to the calculator.
    bool Press(char c) {
        if ((c >= '0' && c <= '9') || c == '.') {
            if (fresh_) {
                entry_[0] = '\0';
                fresh_ = false;
            }
            std::size_t n = std::strlen(entry_);
            if (c == '.' && std::strchr(entry_, '.') != nullptr) return true;
            if (n + 1 < sizeof entry_ && n < 14) {
                entry_[n] = c;
                entry_[n + 1] = '\0';
            }
            return true;
        }
        switch (c) {
            case '+': case '-': case '*': case '/':
                Apply();
                operation_ = c;
                fresh_ = true;
                return true;
            case '=':
                Apply();
                operation_ = 0;
                fresh_ = true;
                return true;
            case 'C': case 'c':
                *this = Calculator();
                return true;
            case '<': {
                std::size_t n = std::strlen(entry_);
                if (!fresh_ && n > 0) entry_[n - 1] = '\0';
                return true;
            }
            default:
                return false;
        }
    }
    const char* Display() const { return error_ ? "E" : (entry_[0] ? entry_ : "0"); }
    char Operation() const { return operation_; }

private:
    void Apply() {
        double value = std::atof(entry_);
        if (operation_ == 0) {
            accumulator_ = value;
        } else if (operation_ == '+') {
            accumulator_ += value;
        } else if (operation_ == '-') {
            accumulator_ -= value;
        } else if (operation_ == '*') {
            accumulator_ *= value;
        } else if (value == 0) {
            error_ = true;
        } else {
            accumulator_ /= value;
        }
        if (!std::isfinite(accumulator_) || std::fabs(accumulator_) >= 1e14) error_ = true;
        std::snprintf(entry_, sizeof entry_, "%.10g", accumulator_);
    }

    char entry_[24] = "";
    double accumulator_ = 0;
    char operation_ = 0;
    bool fresh_ = true;
    bool error_ = false;
};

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
    std::snprintf(shown, sizeof shown, "%c %16s", calculator.Operation() ? calculator.Operation() : ' ',
                  calculator.Display());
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
            calculator.Press(*k);
            DrawFace(calculator, *k);
            machine.Sleep(150);
            DrawFace(calculator, 0);
        }
        machine.Sleep(2000);
        return 0;
    }
    for (;;) {
        std::uint16_t key = guest.WaitKey();
        if (key == kEsc) return 0;
        char c = KeyToFace(key);
        if (!calculator.Press(c)) continue;
        DrawFace(calculator, c);
        machine.Present();
        machine.Sleep(120);
        DrawFace(calculator, 0);
        machine.Present();
    }
}

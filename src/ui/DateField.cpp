#include "ui/DateField.h"

#include <cstring>

#include "platform/CivilDate.h"
#include "screen/Screen.h"

namespace {

const char kEmptyDate[] = "0000.00.00";

// The decimal number the characters [from, from + count) begin with, as a C
// library conversion reads it: it stops at the first non-digit.
int Number(const char* text, int from, int count) {
    // "1x" gives 1 and "x1" gives 0, so a part that starts with a non-digit counts as zero.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

void WriteTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

DateField::DateField(int x, int y, int fg, int bg)
    : y(static_cast<std::int16_t>(y / 18 * 18)),
      x(static_cast<std::int16_t>(x / 8 * 8)),
      fg(static_cast<std::int16_t>(fg)),
      bg(static_cast<std::int16_t>(bg)) {
    std::memcpy(text, kEmptyDate, sizeof text);
    DrawTextOpaque(this->x, this->y, text, this->fg, this->bg);
}

DateField::~DateField() { Deactivate(); }

void DateField::ShowCursor() {
    if (active) CursorSet(y / 18, x / 8 + cursor, 16);
}

void DateField::Redraw() {
    CursorHide();
    DrawTextOpaque(x, y, text, fg, bg);
}

// Clamps month and day, in this order, to a date that exists; the year
// stays as typed.
void DateField::Validate() {
    year = static_cast<std::int16_t>(Number(text, 0, 4));
    int m = Number(text, 5, 2);
    int d = Number(text, 8, 2);
    if (m == 0 || m > 12) {
        m = 12;
        WriteTwoDigits(text + 5, m);
    }
    if (d == 0 || d > 31) d = 31;
    const int last = platform::DaysInMonth(year, m);
    if (d > last) d = last;
    if (d != Number(text, 8, 2)) WriteTwoDigits(text + 8, d);
    month = static_cast<std::uint8_t>(m);
    day = static_cast<std::uint8_t>(d);
    Redraw();
}

void DateField::StepRight() {
    // Offsets 4 and 7 hold the full stops; jumping over them in both directions keeps typed digits
    // from overwriting them.
    if (cursor == 3)
        cursor = 5;
    else if (cursor == 6)
        cursor = 8;
    else if (cursor < 9)
        ++cursor;
}

void DateField::StepLeft() {
    if (cursor == 5)
        cursor = 3;
    else if (cursor == 8)
        cursor = 6;
    else if (cursor > 0)
        --cursor;
}

int DateField::HandleKey(KeyCode key) {
    if (!active) return 0;
    CursorHide();
    if (key >= '0' && key <= '9') {
        text[cursor] = static_cast<char>(key);
        char digit[2] = {static_cast<char>(key), '\0'};
        DrawTextOpaque(x + cursor * 8, y, digit, fg, bg);
        StepRight();
    } else if (key == kKeyRight) {
        StepRight();
    } else if (key == kKeyLeft) {
        StepLeft();
    } else if (key == kKeyEnter) {
        Validate();
        return 1;
    }
    ShowCursor();
    return 0;
}

const char* DateField::Text() {
    Validate();
    return text;
}

void DateField::Put(const char* value) {
    // Starting from the template lets a short value work: "2024" becomes 2024.00.00, which
    // validation turns into 2024.12.31.
    std::memcpy(text, kEmptyDate, sizeof text);
    if (value) {
        // Stopping at 10 leaves the terminator at text[10] intact.
        for (int i = 0; i < 10 && value[i] != '\0'; ++i) text[i] = value[i];
    }
    Validate();
    cursor = 0;
    ShowCursor();
}

void DateField::Reset() {
    if (!active) return;
    cursor = 0;
    Redraw();
    ShowCursor();
}

void DateField::Activate() {
    if (active) return;
    active = 1;
    ShowCursor();
}

void DateField::Deactivate() {
    if (!active) return;
    active = 0;
    CursorHide();
}
